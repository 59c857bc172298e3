#pragma once
// Reading a CSV text back as a spreadsheet program would: rows of fields, quoted fields with
// doubled quotes inside, CR LF or LF line ends.

#include <string>
#include <vector>

using CsvRows = std::vector<std::vector<std::string>>;

inline CsvRows ParseCsvText(const std::string& text) {
    CsvRows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    const auto endField = [&] {
        row.push_back(field);
        field.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n') {
            endField();
            rows.push_back(row);
            row.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) {
        endField();
        rows.push_back(row);
    }
    return rows;
}
