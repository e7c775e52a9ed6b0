# Settings every Kalimora target shares: warnings, exact floating point, sanitizers
# (KALIMORA_SANITIZE: AddressSanitizer and UBSan; KALIMORA_TSAN: ThreadSanitizer).
option(KALIMORA_SANITIZE "Build everything with AddressSanitizer and UBSan" OFF)
# Qt is not built for ThreadSanitizer: use it with the engine alone (cmake/engine-only).
option(KALIMORA_TSAN "Build everything with ThreadSanitizer" OFF)
#
# Floating-point results are fixed to the last bit by the order of operations, so
# contraction of a*b+c into one fused instruction is switched off and fast-math is
# never used.
function(kalimora_configure_target target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual
    -ffp-contract=off)
  if(KALIMORA_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(KALIMORA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Gives a library its own include root, so that its headers read
# "<folder>/..." and a target that includes them must link the library: a layer
# sees only the layers it links. The root is a folder of the build holding one
# link, to the library's source folder.
function(kalimora_add_include_root target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
