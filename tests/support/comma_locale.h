#pragma once

#include <clocale>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

namespace kalimora::testing {

// Switches the C and C++ global locales to one that writes a comma as the
// decimal separator, for as long as the object lives. Systems often have no
// such locale installed; Active() then says so and the locales stay as they
// were.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() : savedC_(std::setlocale(LC_ALL, nullptr)), savedCpp_(std::locale()) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                 "ru_RU.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "pt_BR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) == nullptr) continue;
            if (*std::localeconv()->decimal_point != ',') {
                std::setlocale(LC_ALL, savedC_.c_str());
                continue;
            }
            try {
                std::locale::global(std::locale(name));
            } catch (const std::runtime_error&) {
                // The C library knows the name but the C++ one does not: the C
                // locale alone still shows whether the code depends on it.
            }
            // std::locale::global also sets the C locale; make sure it is the comma one.
            std::setlocale(LC_ALL, name);
            name_ = name;
            return;
        }
    }
    ~CommaDecimalLocale() {
        if (!name_) return;
        std::locale::global(savedCpp_);
        std::setlocale(LC_ALL, savedC_.c_str());
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool Active() const { return name_.has_value(); }
    const std::string& Name() const { return *name_; }

private:
    std::string savedC_;
    std::locale savedCpp_;
    std::optional<std::string> name_;
};

}  // namespace kalimora::testing
