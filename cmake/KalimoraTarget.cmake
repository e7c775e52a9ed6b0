# Settings every Kalimora target shares: warnings, exact floating point, sanitizers
# (KALIMORA_SANITIZE: AddressSanitizer and UBSan; KALIMORA_TSAN: ThreadSanitizer).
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
