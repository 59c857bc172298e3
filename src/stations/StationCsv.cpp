/*
 * Moves station lists between the store and CSV text. Export writes every stored station as a
 * UTF-8 row after a byte-order mark and the header. Import makes two passes over the same chunked
 * bytes: the first tells UTF-8, GBK and UTF-16 apart, and the second splits records with
 * TRecordReader. It then maps header fields to columns, checks each row as the station editor
 * does, and collects the good stations with their start lines. ImportStationsCsv then asks the
 * store for clashes, sorts every problem by line and writes only when the file has no problem at
 * all.
 */
#include "stations/StationCsv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/CheckError.h"
#include "platform/Encoding.h"
#include "protocol/ByteUtils.h"
#include "stations/StationBase.h"

namespace {

// Indexed by link kind: LinkKindText and LinkKindOfText map kinds 0, 1 and 2 to and from these
// texts, so their order fixes which text stands for which stored kind.
constexpr std::array<const char*, 3> kLinkTexts{"数传电台", "短信息", "GPRS网络"};
// The UTF-8 byte-order mark. FormatStationsCsv writes it first, and parsing drops it from the
// start of the first chunk.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kColumns = std::size(kStationCsvColumns);
// HeaderColumns requires every column before this one.
constexpr std::size_t kGroupColumn = kColumns - 1;  // the only one that may be left out
// Bytes read per call in ImportStationsCsvFile. The record reader and the UTF-8 check carry their
// state across chunk ends, so this size bounds memory but does not change results.
constexpr std::size_t kCsvChunk = 1 << 16;
constexpr const char* kNoHeader =
    "没有标题行: 文件应以\"名称,地址码,设备ID,通讯设备,单灯回路,分组\"这样的标题行开始.";
constexpr const char* kNotText = "此行既不是UTF-8也不是GBK编码的文字.";

// Positions in kStationCsvColumns. AddRow puts each field's text at the column its header named,
// so RowStation reads the texts by these indexes.
enum TColumn { kName, kAddress, kDeviceId, kLink, kLoops, kGroup };

// Joins the fields with commas through CsvField and ends the row with CRLF, the line end promised
// for written files.
void AppendRow(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
}

// A text already in memory, as one chunk.
TCsvChunks TextChunks(std::string_view text) {
    // Hands the whole text to take once. Take's answer is ignored because there is nothing further
    // to read.
    return [text](const std::function<bool(std::string_view)>& take) { take(text); };
}

// Encodings a file may come in; UTF-16 is recognised only to be named.
enum class TEncoding { Utf8, Gbk, Utf16 };

// Whether bytes, fed a chunk at a time, are UTF-8 so far.
class TUtf8Check {
public:
    // Pending_ survives between calls, so a character split across two chunks is still checked.
    // The result turns false once any byte breaks the rules, which lets FileEncoding stop reading
    // early. Example: lead byte E4 sets Pending_ to 2, and the next two bytes must each match
    // 10xxxxxx.
    bool Feed(std::string_view bytes) {
        for (const char byte : bytes) {
            const auto c = static_cast<unsigned char>(byte);
            if (Pending_ > 0) {
                Good_ = Good_ && (c & 0xC0) == 0x80;
                --Pending_;
            } else if (c >= 0x80) {
                // A lead 110xxxxx needs one continuation byte, 1110xxxx needs two and 11110xxx
                // needs three. Any other byte of 80 or more, such as a stray continuation or
                // F8..FF, gives 0 and marks the bytes bad.
                Pending_ = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
                Good_ = Good_ && Pending_ > 0;
            }
        }
        return Good_;
    }
    // Bytes that end in the middle of a character are not whole UTF-8, so FileEncoding treats them
    // as GBK.
    bool Whole() const { return Good_ && Pending_ == 0; }

private:
    int Pending_ = 0;  // continuation bytes still to come
    bool Good_ = true;
};

// Pairs of a lead byte 81..FE and a trail byte 40..FE (not 7F) beside ASCII.
bool IsGbk(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) continue;
        // A lead of 80 or FF is refused, and so is a lead that is the last byte, since it has no
        // trail. The ++i consumes the trail, so the loop resumes after the pair. Example: 81 40
        // passes, while a lone 81 at the end fails.
        if (lead == 0x80 || lead == 0xFF || ++i == text.size()) return false;
        const auto trail = static_cast<unsigned char>(text[i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    }
    return true;
}

// A byte-order mark of UTF-16, or NUL bytes at only odd or only even places near the start
// (the ASCII of UTF-16 without a mark).
bool LooksUtf16(std::string_view start) {
    if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) return true;
    // Only the first 64 bytes of the first chunk are counted. Example: a, NUL, b, NUL has NULs at
    // places 1 and 3, so nuls is {0, 2} and the text counts as UTF-16. NULs at both odd and even
    // places do not.
    start = start.substr(0, 64);
    std::array<int, 2> nuls{};
    for (std::size_t i = 0; i < start.size(); ++i)
        if (start[i] == '\0') ++nuls[i % 2];
    return nuls[0] + nuls[1] >= 2 && (nuls[0] == 0 || nuls[1] == 0);
}

// Reads the chunks once. UTF-16 is decided by the first chunk alone, and reading stops as soon as
// the bytes look like UTF-16 or stop being UTF-8. Anything that is not whole UTF-8 is named GBK
// here; RecordTexts then checks, field by field, whether it really is GBK.
TEncoding FileEncoding(const TCsvChunks& chunks) {
    TUtf8Check utf8;
    bool first = true, utf16 = false;
    chunks([&](std::string_view chunk) {
        if (first && LooksUtf16(chunk)) utf16 = true;
        first = false;
        return !utf16 && utf8.Feed(chunk);
    });
    return utf16 ? TEncoding::Utf16 : utf8.Whole() ? TEncoding::Utf8 : TEncoding::Gbk;
}

// Line is the line the record starts on. It is earlier than the record's last line when a quoted
// field holds line ends.
struct TCsvRecord {
    int Line;
    std::vector<std::string> Fields;
};

// Records as RFC 4180 has them (a quoted field may hold separators, quotes doubled and line
// ends), with the line each starts on; LF, CRLF and CR all end a line. The bytes come a chunk
// at a time and each record goes to `take` as it ends, so that a file of any size takes no
// more memory than a record; a record longer than any station's row ends the reading.
class TRecordReader {
public:
    // False from `take`: read no further.
    using TTake = std::function<bool(TCsvRecord&)>;
    // Problems_ refers to the caller's vector, so the reader must not outlive it.
    TRecordReader(std::vector<TCsvProblem>& problems, TTake take)
        : Problems_(problems), Take_(std::move(take)) {}

    // False once the reading has ended.
    bool Feed(std::string_view chunk) {
        // Stops partway through a chunk as soon as take refuses a record or a record grows too
        // long, so later bytes are never looked at.
        for (std::size_t i = 0; i < chunk.size() && Going_; ++i) Put(chunk[i]);
        return Going_;
    }
    // Must be called after the last chunk, because a final record with no line end is handed on
    // only here. A file that ends inside quotes is reported and its record is not taken, while a
    // quote as the very last byte closes its field normally. After a trailing line end nothing has
    // started, so no empty record follows.
    void Finish() {
        if (!Going_) return;
        if (Quoted_ && !Closing_) {
            Problems_.push_back({Record_.Line, "引号没有配对, 此行到文件末尾都在一个字段里."});
        } else if (FieldStarted_ || !Record_.Fields.empty()) {
            EndField();
            Take_(Record_);
        }
    }

private:
    void Put(char c) {
        // The LF of a CRLF is dropped before it is counted, so CRLF, LF and CR each end exactly
        // one line, inside quotes as well.
        if (SkipLf_) {
            SkipLf_ = false;
            if (c == '\n') return;
        }
        // Bytes_ restarts only at an unquoted line end, so the line ends inside a quoted field
        // count toward the record's limit.
        if (++Bytes_ > kLongestCsvLine) {
            Problems_.push_back({Record_.Line, "此行超过" + std::to_string(kLongestCsvLine) +
                                                   "字节, 不是控制柜的一行, 文件没有读完."});
            Going_ = false;
            return;
        }
        if (Closing_) {  // a quote in a quoted field: doubled, or the field's end
            Closing_ = false;
            if (c == '"') {
                Field_ += c;
                return;
            }
            // The byte is not a second quote, so the field is closed and c falls through as an
            // unquoted byte. A comma or line end right after the closing quote therefore works as
            // usual.
            Quoted_ = false;
        }
        const bool lineEnd = c == '\n' || c == '\r';
        SkipLf_ = c == '\r';
        if (Quoted_) {
            if (c == '"') {
                Closing_ = true;
            } else {
                // A CR or LF inside quotes is kept as a single LF. Line_ advances here so that the
                // next record's start line stays right.
                Field_ += lineEnd ? '\n' : c;
                if (lineEnd) ++Line_;
            }
        } else if (c == '"' && !FieldStarted_) {
            Quoted_ = FieldStarted_ = true;
        } else if (c == ',') {
            EndField();
        } else if (lineEnd) {
            EndField();
            // Line_ already counts any quoted line ends, so ++Line_ is the line the next record
            // begins on.
            Going_ = Take_(Record_);
            Record_ = {++Line_, {}};
            Bytes_ = 0;
        } else {
            Field_ += c;
            FieldStarted_ = true;
        }
    }
    // Field_ is cleared after the move because a moved-from string has no guaranteed contents.
    void EndField() {
        Record_.Fields.push_back(std::move(Field_));
        Field_.clear();
        FieldStarted_ = false;
    }

    std::vector<TCsvProblem>& Problems_;
    TTake Take_;
    TCsvRecord Record_{1, {}};
    std::string Field_;
    int Line_ = 1;
    std::size_t Bytes_ = 0;
    bool Quoted_ = false, Closing_ = false, FieldStarted_ = false, SkipLf_ = false;
    bool Going_ = true;
};

// The record's fields as UTF-8 texts without the marks a spreadsheet's formulas were kept
// from; false for a field that is neither UTF-8 nor GBK.
bool RecordTexts(TCsvRecord& record, TEncoding encoding) {
    // Fields are converted only when the file was judged GBK; FileEncoding called a file UTF-8
    // only after checking every byte. The loop stops at the first bad field, leaving the earlier
    // fields already converted.
    for (std::string& field : record.Fields) {
        if (encoding == TEncoding::Gbk) {
            if (!IsGbk(field)) return false;
            field = GbkToUtf8(field);
        }
        field = CsvCellText(field);
    }
    return true;
}

// The column of each header field; nothing when the header is refused.
std::optional<std::vector<std::size_t>> HeaderColumns(const TCsvRecord& header,
                                                      std::vector<TCsvProblem>& problems) {
    std::vector<std::size_t> columns;
    std::array<bool, kColumns> seen{};
    // A header with no known column name at all counts as a missing header. It gets one problem
    // instead of one per field.
    if (std::none_of(header.Fields.begin(), header.Fields.end(), [](const std::string& field) {
            return std::find(std::begin(kStationCsvColumns), std::end(kStationCsvColumns),
                             Trim(field)) != std::end(kStationCsvColumns);
        })) {
        problems.push_back({header.Line, kNoHeader});
        return std::nullopt;
    }
    const std::size_t before = problems.size();
    for (const std::string& field : header.Fields) {
        const std::string name = Trim(field);
        const auto* known =
            std::find(std::begin(kStationCsvColumns), std::end(kStationCsvColumns), name);
        // An unknown name leaves find at the end, which gives column kColumns. Such a header is
        // refused below, so AddRow never receives that index.
        const auto column = static_cast<std::size_t>(known - std::begin(kStationCsvColumns));
        if (column == kColumns) {
            problems.push_back({header.Line, "标题行中有未知的列: \"" + name + "\"."});
        } else if (seen[column]) {
            problems.push_back({header.Line, "标题行中的列重复: \"" + name + "\"."});
        }
        // A duplicate still maps to its column; AddRow would let the later field win, but the
        // header is refused anyway.
        if (column < kColumns) seen[column] = true;
        columns.push_back(column);
    }
    // Every column except the group must be present. A missing group column leaves the group text
    // empty in every row.
    for (std::size_t column = 0; column < kGroupColumn; ++column)
        if (!seen[column])
            problems.push_back({header.Line, std::string("标题行中缺少列: \"") +
                                                 kStationCsvColumns[column] + "\"."});
    // The header is refused if this call added any problem, so every header fault is listed, not
    // just the first.
    if (problems.size() != before) return std::nullopt;
    return columns;
}

// Turns blank-separated loop numbers into a bit mask, with bit n-1 for loop n. Example: "1 3 4"
// gives 1+4+8 = 13, and blank text gives 0. A repeated number just sets the same bit again. Any
// token that is not wholly a number from 1 to kMaxLoops, such as "+2", "3a" or "0", refuses the
// whole text.
std::optional<std::uint16_t> LoopsOfText(const std::string& text) {
    std::uint16_t mask = 0;
    std::size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos) return mask;
        // find_first_of gives npos for the last token, so min clamps end to the text's size.
        const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
        int loop = 0;
        const auto result = std::from_chars(text.data() + at, text.data() + end, loop);
        if (result.ec != std::errc() || result.ptr != text.data() + end || loop < 1 ||
            loop > kMaxLoops)
            return std::nullopt;
        mask = static_cast<std::uint16_t>(mask | (1u << (loop - 1)));
        at = end;
    }
}

// One row as the station editor would take it; the problems of its fields otherwise.
std::vector<std::string> RowStation(const std::array<std::string, kColumns>& texts,
                                    TStoredStation& station) {
    const std::string linkText = Trim(texts[kLink]);
    const auto link = LinkKindOfText(linkText);
    // An unknown link text passes kind -1 here; the problem that names the accepted texts is added
    // below.
    std::vector<std::string> problems = CheckStationTexts(
        {texts[kName], texts[kAddress], texts[kDeviceId], link.value_or(-1)}, station);
    // The name goes through StoredTextProblem only when it is not empty, while the group is
    // checked even when empty.
    if (!station.Name.empty())
        if (auto problem = StoredTextProblem(station.Name)) problems.push_back(*problem);
    if (!link)
        problems.push_back("通讯设备应为\"数传电台\", \"短信息\"或\"GPRS网络\", 不是\"" + linkText +
                           "\".");
    const std::string loopsText = Trim(texts[kLoops]);
    if (const auto loops = LoopsOfText(loopsText)) {
        station.LoopsMask = *loops;
    } else {
        problems.push_back("单灯回路应为1到16的回路号, 以空格分开, 不是\"" + loopsText + "\".");
    }
    station.Group = Trim(texts[kGroup]);
    if (auto problem = StoredTextProblem(station.Group)) problems.push_back(*problem);
    return problems;
}

// A clash with an earlier row of the file names that row's line. The lines vector is indexed like
// the parsed stations.
std::string ClashText(const TListClash& clash, const std::vector<int>& lines) {
    const char* field = clash.Field == TClashField::Name      ? "名称"
                        : clash.Field == TClashField::Address ? "地址码"
                                                              : "设备ID";
    if (clash.WithStored)
        return std::string(field) + "与已保存的控制柜\"" + clash.WithName + "\"相同.";
    return std::string(field) + "与第" + std::to_string(lines[clash.WithIndex]) + "行(" +
           clash.WithName + ")相同.";
}

// One record after the header: a station, or the problems of its fields.
void AddRow(const TCsvRecord& record, const std::vector<std::size_t>& columns,
            TCsvStations& parsed) {
    std::array<std::string, kColumns> texts;
    bool any = false, extra = false;
    // Fields past the header's count are a problem only when they are not blank, so trailing empty
    // commas are allowed.
    for (std::size_t k = 0; k < record.Fields.size(); ++k) {
        const bool blank = Trim(record.Fields[k]).empty();
        any = any || !blank;
        if (k < columns.size()) {
            texts[columns[k]] = record.Fields[k];
        } else {
            extra = extra || !blank;
        }
    }
    // A row whose fields are all blank is skipped and not counted in Rows.
    if (!any) return;
    ++parsed.Rows;
    TStoredStation station;
    std::vector<std::string> problems = RowStation(texts, station);
    if (extra) problems.emplace_back("字段比标题行多.");
    for (const std::string& problem : problems) parsed.Problems.push_back({record.Line, problem});
    // A row with any problem adds no station, so Stations and Lines stay index-aligned.
    if (!problems.empty()) return;
    parsed.Stations.push_back(std::move(station));
    parsed.Lines.push_back(record.Line);
}

}  // namespace

std::string LinkKindText(int linkKind) {
    // Kinds outside 0..2 give empty text, which LinkKindOfText refuses when the file is read back.
    return linkKind >= 0 && linkKind < static_cast<int>(kLinkTexts.size()) ? kLinkTexts[linkKind]
                                                                           : "";
}

std::optional<int> LinkKindOfText(const std::string& text) {
    for (std::size_t i = 0; i < kLinkTexts.size(); ++i) {
        if (text == kLinkTexts[i]) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::string LoopsText(std::uint16_t loopsMask) {
    std::string text;
    // Example: mask 13 (bits 0, 2 and 3) gives "1 3 4". Mask 0 gives empty text, which LoopsOfText
    // reads back as 0.
    for (int loop = 1; loop <= 16; ++loop) {
        if ((loopsMask & (1u << (loop - 1))) == 0) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(loop);
    }
    return text;
}

std::string FormatStationsCsv(const std::vector<TStoredStation>& stations) {
    std::string out(kBom);
    AppendRow(out, {std::begin(kStationCsvColumns), std::end(kStationCsvColumns)});
    for (const TStoredStation& s : stations) {
        AppendRow(out, {s.Name, std::to_string(s.RtuAddress), s.PhoneNumber,
                        LinkKindText(s.LinkKind), LoopsText(s.LoopsMask), s.Group});
    }
    return out;
}

std::string ExportStationsCsv(const TStationStore& store, int* count) {
    std::vector<TStoredStation> stations;
    // Stations keep the order ReadAllStations gives; the station numbers are not written.
    for (auto& [number, station] : store.ReadAllStations()) stations.push_back(std::move(station));
    if (count) *count = static_cast<int>(stations.size());
    return FormatStationsCsv(stations);
}

std::string CsvProblemLine(const TCsvProblem& problem) {
    return "第" + std::to_string(problem.Line) + "行: " + problem.Text;
}

TCsvStations ParseStationsCsv(const TCsvChunks& chunks) {
    TCsvStations parsed;
    // This is the first of the two passes over the chunks. A UTF-16 file is refused before any
    // record is read.
    const TEncoding encoding = FileEncoding(chunks);
    if (encoding == TEncoding::Utf16) {
        parsed.Problems.push_back({1, "文件是UTF-16编码, 请另存为UTF-8或GBK编码的CSV文件."});
        return parsed;
    }
    std::optional<std::vector<std::size_t>> columns;
    bool header = true;
    // Called once per record, and the first record is the header. Returning false after a refused
    // header stops the reader, so every later call has columns.
    TRecordReader reader(parsed.Problems, [&](TCsvRecord& record) {
        const bool text = RecordTexts(record, encoding);
        if (!text) parsed.Problems.push_back({record.Line, kNotText});
        if (header) {
            header = false;
            if (text) columns = HeaderColumns(record, parsed.Problems);
            return columns.has_value();
        }
        if (text) {
            AddRow(record, *columns, parsed);
        } else {
            // A row that is not text still counts in Rows, though its fields are never checked.
            ++parsed.Rows;
        }
        return true;
    });
    bool first = true;
    chunks([&](std::string_view chunk) {
        // Only the first chunk can begin with the mark, and a GBK file has none.
        if (first && chunk.starts_with(kBom)) chunk.remove_prefix(kBom.size());
        first = false;
        return reader.Feed(chunk);
    });
    reader.Finish();
    // No record arrived (an empty file, for example) and nothing else was reported, so the header
    // is missing.
    if (header && parsed.Problems.empty()) parsed.Problems.push_back({1, "没有标题行."});
    return parsed;
}

TCsvStations ParseStationsCsv(std::string_view text) {
    return ParseStationsCsv(TextChunks(text));
}

TCsvImport ImportStationsCsv(TStationStore& store, const TCsvChunks& chunks, bool dryRun) {
    TCsvStations parsed = ParseStationsCsv(chunks);
    TCsvImport result;
    result.Problems = std::move(parsed.Problems);
    result.Rows = parsed.Rows;
    // The stations with good fields are checked for clashes too, so that one run names every
    // problem of the file.
    const bool refused = !result.Problems.empty();
    // With refused set, the store only reports clashes and writes nothing. Each clash's Index is a
    // position in parsed.Stations, mapped to its row's line through parsed.Lines.
    for (const TListClash& clash : store.AddStations(parsed.Stations, dryRun || refused))
        result.Problems.push_back({parsed.Lines[clash.Index], ClashText(clash, parsed.Lines)});
    // The sort is stable, so the problems of one line keep their order: field problems come before
    // that line's clashes.
    std::stable_sort(result.Problems.begin(), result.Problems.end(),
                     [](const TCsvProblem& a, const TCsvProblem& b) { return a.Line < b.Line; });
    // Matches the flag passed to AddStations: a write happened only when the run was neither dry
    // nor refused.
    result.Written = !dryRun && result.Problems.empty();
    return result;
}

TCsvImport ImportStationsCsv(TStationStore& store, std::string_view text, bool dryRun) {
    return ImportStationsCsv(store, TextChunks(text), dryRun);
}

TCsvImport ImportStationsCsvFile(TStationStore& store, const std::string& path, bool dryRun) {
    std::ifstream file(path, std::ios::binary);
    RaiseIf(!file || std::filesystem::is_directory(path), "无法读取文件: " + path);
    // Read a chunk at a time (twice: once for the encoding), never whole.
    const auto chunks = [&](const std::function<bool(std::string_view)>& take) {
        // Clears EOF and rewinds, so the second pass, for records, starts again from the first
        // byte.
        file.clear();
        file.seekg(0);
        std::string buffer(kCsvChunk, '\0');
        // read fails on the last, short chunk, but gcount still holds its bytes, so they are
        // handed on too. A gcount of 0 ends the loop.
        while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
               file.gcount() > 0) {
            if (!take({buffer.data(), static_cast<std::size_t>(file.gcount())})) break;
        }
        // Only a read error raises. Ending at EOF, or because take said no, is normal.
        RaiseIf(file.bad(), "无法读取文件: " + path);
    };
    return ImportStationsCsv(store, chunks, dryRun);
}

int ExportStationsCsvFile(const TStationStore& store, const std::string& path) {
    int stations = 0;
    const std::string text = ExportStationsCsv(store, &stations);
    // trunc replaces any earlier file completely.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing before the check lets a failure during the final flush raise too.
    file.close();
    RaiseIf(!file, "无法写入文件: " + path);
    return stations;
}
