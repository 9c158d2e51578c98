#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>

namespace h8::test {

// A name gtest takes for one case of a table (letters, digits and '_'),
// made of the case's own words: every run of other characters becomes one
// '_', none leads or trails, and a minus sign before a number is spelt out.
// So a failing case reads "defaults_4800_even_8N1" rather than the bytes of its
// record.
inline std::string CaseName(std::string_view words) {
    const auto isWord = [](char c) {
        return static_cast<unsigned char>(c) < 0x80 &&
               std::isalnum(static_cast<unsigned char>(c)) != 0;
    };
    std::string name;
    bool gap = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char c = words[i];
        const bool minus = c == '-' && i + 1 < words.size() &&
                           std::isdigit(static_cast<unsigned char>(words[i + 1])) != 0 &&
                           (i == 0 || !isWord(words[i - 1]));
        if (minus || isWord(c)) {
            if (gap && !name.empty()) name += '_';
            name += minus ? std::string("minus") : std::string(1, c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "blank" : name;
}

// The name of several words or numbers, each apart from the next.
inline std::string CaseName(std::initializer_list<std::string_view> words) {
    std::string joined;
    for (const std::string_view w : words) {
        joined.append(w);
        joined.push_back(' ');
    }
    return CaseName(std::string_view(joined));
}

// Names each case of a table after its `what`.
struct ByWhat {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return CaseName(info.param.what);
    }
};

// Names each case after its place in the table and a few words of it, for
// tables whose cases carry no words of their own.
inline std::string NumberedCaseName(std::size_t index,
                                    std::initializer_list<std::string_view> words) {
    std::string name = "n";
    name.append(std::to_string(index));
    name.push_back('_');
    name.append(CaseName(words));
    return name;
}

}  // namespace h8::test
