#pragma once
// What every part of rtu-cli's command line reads alike.

#include <string>
#include <string_view>

// "--" ends the options: every word after it is an operand, so that a station named "-东门"
// (the CSV import takes such names) can be named.
inline constexpr std::string_view kEndOfOptions = "--";

// A word that asks for an option while the options have not ended.
inline bool IsOptionWord(const std::string& word) {
    return word.size() > 1 && word.front() == '-';
}
