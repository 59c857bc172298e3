// Station lists as CSV files: read in every shape spreadsheet programs save them, checked as
// the station editor checks its fields, added all or none, and written out again.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Encoding.h"
#include "stations/StationCsv.h"
#include "stations/udiTest.h"
#include "support/TempDir.h"

using namespace std::string_literals;

namespace {

constexpr const char* kHeader = "名称,地址码,设备ID,通讯设备,单灯回路,分组\r\n";
constexpr const char* kNoHeader =
    "第1行: 没有标题行: 文件应以\"名称,地址码,设备ID,通讯设备,单灯回路,分组\"这样的标题行开始.";

std::string Csv(const std::string& rows) {
    return std::string("\xEF\xBB\xBF") + kHeader + rows;
}

std::vector<std::string> Lines(const std::vector<TCsvProblem>& problems) {
    std::vector<std::string> lines;
    for (const TCsvProblem& p : problems) lines.push_back(CsvProblemLine(p));
    return lines;
}

}  // namespace

TEST(StationCsv, ReadsTheShapesSpreadsheetsSave) {
    // No byte-order mark, LF line ends, columns in another order without 分组, quoted fields
    // with separators, quotes and a line break, blank rows and blanks around fields.
    const std::string text =
        "通讯设备,单灯回路,名称,设备ID,地址码\n"
        "GPRS网络,1 3 16,\"东门, \"\"一号\"\"\",13800000001,7\n"
        "\n"
        ",,,,\n"
        " 短信息 ,,\"南门\n\", 13900000001 , 254\n"
        "数传电台,\"2\",西门,,1";
    const TCsvStations parsed = ParseStationsCsv(text);
    ASSERT_TRUE(parsed.Problems.empty()) << testing::PrintToString(Lines(parsed.Problems));
    ASSERT_EQ(parsed.Stations.size(), 3u);
    EXPECT_EQ(parsed.Lines, (std::vector<int>{2, 5, 7}));
    const TStoredStation& gprs = parsed.Stations[0];
    EXPECT_EQ(gprs.Name, "东门, \"一号\"");
    EXPECT_EQ(gprs.LinkKind, 2);
    EXPECT_EQ(gprs.LoopsMask, 0x8005);
    EXPECT_EQ(gprs.PhoneNumber, "13800000001");
    EXPECT_EQ(gprs.RtuAddress, 7);
    EXPECT_EQ(parsed.Stations[1].LinkKind, 1);
    EXPECT_EQ(parsed.Stations[1].PhoneNumber, "13900000001");
    EXPECT_EQ(parsed.Stations[1].RtuAddress, 254);
    EXPECT_EQ(parsed.Stations[1].Name, "南门");
    EXPECT_EQ(parsed.Stations[2].LoopsMask, 0x0002);

    // Saved as GBK, as spreadsheet programs on Chinese desktops do by default.
    const TCsvStations gbk =
        ParseStationsCsv(Utf8ToGbk(std::string(kHeader) + "北门,3,,数传电台,,北区\r\n"));
    ASSERT_EQ(gbk.Stations.size(), 1u);
    EXPECT_EQ(gbk.Stations[0].Name, "北门");
    EXPECT_EQ(gbk.Stations[0].Group, "北区");
}

TEST(StationCsv, EveryBadFieldIsNamedWithItsLine) {
    const std::string text =
        Csv("好,1,,数传电台,,\r\n"
            ",1,,数传电台,,\r\n"
            "甲,x1,,数传电台,,\r\n"
            "乙,255,,数传电台,,\r\n"
            "丙,3,,GPRS网络,,\r\n"
            "丁,4,12345,短信息,,\r\n"
            "戊,5,1380000000a,数传电台,,\r\n"
            "己,6,,电台,,\r\n"
            "庚,7,,数传电台,1 17,\r\n"
            "\"辛\r\n\",8,,数传电台,1,\r\n"  // quoted line breaks move the line numbers on
            "\"癸\r\n门\",11,,数传电台,,\"区\n\"\r\n"  // lines 13 to 15
            "한,9,,数传电台,,区한\r\n"
            "壬,10,,数传电台,,,多余\r\n");
    const TCsvStations parsed = ParseStationsCsv(text);
    EXPECT_EQ(Lines(parsed.Problems),
              (std::vector<std::string>{
                  "第3行: 请输入控制柜的名称.",
                  "第4行: \"x1\" 不是有效的整数.",
                  "第5行: RTU的地址码应在1到254之间.",
                  "第6行: SIM卡号码错误.",
                  "第7行: SIM卡号码错误.",
                  "第8行: SIM卡号码错误.",
                  "第9行: 通讯设备应为\"数传电台\", \"短信息\"或\"GPRS网络\", 不是\"电台\".",
                  "第10行: 单灯回路应为1到16的回路号, 以空格分开, 不是\"1 17\".",
                  "第13行: 名称和分组不能含有回车、换行、制表符等控制字符: 癸\\x0A门",
                  "第16行: 名称中有不能保存的字符(GBK字符集之外的文字), 请改用其他文字: 한",
                  "第16行: 名称中有不能保存的字符(GBK字符集之外的文字), 请改用其他文字: 区한",
                  "第17行: 字段比标题行多.",
              }));
    EXPECT_EQ(parsed.Stations.size(), 2u);
    EXPECT_EQ(parsed.Lines, (std::vector<int>{2, 11}));
    EXPECT_EQ(parsed.Rows, 13);
}

TEST(StationCsv, TheHeaderIsRequired) {
    const struct {
        std::string Text;
        std::vector<std::string> Problems;
    } cases[] = {
        {"", {"第1行: 没有标题行."}},
        {"名称,地址码,设备ID,通讯设备\r\n", {"第1行: 标题行中缺少列: \"单灯回路\"."}},
        {"名称,地址码,设备ID,通讯设备,单灯回路,备注,名称\r\n",
         {"第1行: 标题行中有未知的列: \"备注\".", "第1行: 标题行中的列重复: \"名称\"."}},
        // Not one known column: the file does not start with a header at all.
        {"东门,1,,数传电台,,\r\n", {kNoHeader}},
        {Csv("\"东门,1,,数传电台,,\r\n"), {"第2行: 引号没有配对, 此行到文件末尾都在一个字段里."}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lines(ParseStationsCsv(c.Text).Problems), c.Problems);
}

// Names and groups that a spreadsheet would run as formulas go out with a leading ' and come
// back as they were.
TEST(StationCsv, TextsThatLookLikeFormulasGoOutAsTextAndComeBackAsTheyWere) {
    std::vector<TStoredStation> stations;
    const std::string names[] = {"=1+1", "'quoted", "-abc", "@x", "=HYPERLINK(\"http://x\",\"y\")"};
    for (std::size_t k = 0; k < std::size(names); ++k) {
        TStoredStation s;
        s.Name = names[k];
        s.RtuAddress = static_cast<int>(k + 1);
        s.Group = k % 2 ? "=2+3" : "+区";
        stations.push_back(s);
    }
    const std::string text = FormatStationsCsv(stations);
    EXPECT_NE(text.find("\r\n'=1+1,1,,数传电台,,'+区\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n''quoted,2,,数传电台,,'=2+3\r\n"), std::string::npos);
    const TCsvStations parsed = ParseStationsCsv(text);
    ASSERT_TRUE(parsed.Problems.empty()) << CsvProblemLine(parsed.Problems.front());
    ASSERT_EQ(parsed.Stations.size(), stations.size());
    for (std::size_t k = 0; k < stations.size(); ++k) {
        EXPECT_EQ(parsed.Stations[k].Name, stations[k].Name);
        EXPECT_EQ(parsed.Stations[k].Group, stations[k].Group);
    }
}

// What the station file and the database cannot both keep is refused on the line it is on:
// control characters (a NUL would be cut off by the database) and texts over the one length.
TEST(StationCsv, ControlCharactersAndOverlongTextsAreNamedWithTheirLine) {
    std::string name100, name101;
    for (std::size_t k = 0; k < kLongestStationText; ++k) name100 += "甲";
    name101 = name100 + "乙";
    const std::string text = Csv("零\0甲,1,,数传电台,,\r\n"s +
                                 "东门,2,,数传电台,,区\t一\r\n" +  //
                                 name100 + ",3,,数传电台,," + name100 + "\r\n" +
                                 name101 + ",4,,数传电台,,\r\n" +  //
                                 "西门,5,,数传电台,," + name101 + "\r\n");
    const TCsvStations parsed = ParseStationsCsv(text);
    const std::string first20 = name100.substr(0, 20 * 3);
    EXPECT_EQ(Lines(parsed.Problems),
              (std::vector<std::string>{
                  "第2行: 名称和分组不能含有回车、换行、制表符等控制字符: 零\\x00甲",
                  "第3行: 名称和分组不能含有回车、换行、制表符等控制字符: 区\\x09一",
                  "第5行: 名称和分组最多100个字, 这里有101个: " + first20 + "...",
                  "第6行: 名称和分组最多100个字, 这里有101个: " + first20 + "...",
              }));
    ASSERT_EQ(parsed.Stations.size(), 1u);
    EXPECT_EQ(parsed.Stations[0].Name, name100);
}

// A line longer than any station's can be is refused when it is seen, with its line, and the
// file is read no further; memory stays with the stations, not with the size of the line.
TEST(StationCsv, ALineLongerThanAnyStationsIsRefusedWhereItStarts) {
    const std::string commas(1 << 20, ',');
    const struct {
        std::string Text;
        std::string Problem;
    } cases[] = {
        {Csv("西门,2,,数传电台,,\r\n" + commas + "\r\n南门,300,,数传电台,,\r\n"),
         "第3行: 此行超过4096字节, 不是控制柜的一行, 文件没有读完."},
        {Csv("西门,2,,数传电台,,\r\n\r\n\"北\r\n" + commas + "\"\r\n"),
         "第4行: 此行超过4096字节, 不是控制柜的一行, 文件没有读完."},
        {commas, "第1行: 此行超过4096字节, 不是控制柜的一行, 文件没有读完."},
    };
    for (const auto& c : cases) {
        const TCsvStations parsed = ParseStationsCsv(c.Text);
        EXPECT_EQ(Lines(parsed.Problems), std::vector<std::string>{c.Problem});
    }

    // The same from a file.
    TempDir dir;
    dir.Write("city.csv", cases[0].Text);
    TIDataTest store(dir.Path());
    const TCsvImport result = ImportStationsCsvFile(store, dir / "city.csv", false);
    EXPECT_EQ(Lines(result.Problems), std::vector<std::string>{cases[0].Problem});
    EXPECT_TRUE(store.ReadAllStations().empty());
}

// A file in an encoding the import does not read, or one that is no station list at all, is
// named for what it is.
TEST(StationCsv, AnEncodingItCannotReadOrAMissingHeaderIsSaidSo) {
    const std::string header = "名称,地址码,设备ID,通讯设备,单灯回路,分组\r\n东门,1,,数传电台,,\r\n";
    std::string little, big;  // UTF-16 of the header's ASCII part is enough to tell
    for (char c : std::string("abc,def\r\n")) {
        little += std::string{c, '\0'};
        big += std::string{'\0', c};
    }
    std::string noise;
    std::uint32_t seed = 12345;
    for (int k = 0; k < (1 << 16); ++k) {
        seed = seed * 1664525u + 1013904223u;
        noise += static_cast<char>(seed >> 24);
    }
    constexpr const char* kUtf16 = "第1行: 文件是UTF-16编码, 请另存为UTF-8或GBK编码的CSV文件.";
    const struct {
        std::string Text;
        std::vector<std::string> Problems;
    } cases[] = {
        {"\xFF\xFE" + little, {kUtf16}},
        {"\xFE\xFF" + big, {kUtf16}},
        {little, {kUtf16}},
        {big, {kUtf16}},
        {noise, {"第1行: 此行既不是UTF-8也不是GBK编码的文字."}},
        {"hello,world\r\n1,2\r\n", {kNoHeader}},
        // GBK with one byte that is no GBK: the line is named, the others are read.
        {Utf8ToGbk(header) + "\xFF" + Utf8ToGbk(",3,,数传电台,,\r\n"),
         {"第3行: 此行既不是UTF-8也不是GBK编码的文字."}},
    };
    for (const auto& c : cases) {
        const TCsvStations parsed = ParseStationsCsv(c.Text);
        EXPECT_EQ(Lines(parsed.Problems), c.Problems) << c.Text.substr(0, 12);
    }
}

class StationImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        TStoredStation stored;
        stored.Name = "东门";
        stored.LinkKind = 2;
        stored.PhoneNumber = "13800000001";
        stored.RtuAddress = 1;
        ASSERT_EQ(store_.AddStation(stored), 1);
        before_ = dir_.Read("StationsInfo.Ini");
        writes_ = store_.StationsFile().WriteCount();
    }
    void ExpectNothingWritten() {
        EXPECT_EQ(dir_.Read("StationsInfo.Ini"), before_);
        EXPECT_EQ(store_.StationsFile().WriteCount(), writes_);
    }

    TempDir dir_;
    TIDataTest store_{dir_.Path()};
    std::string before_;
    std::uint64_t writes_ = 0;
};

TEST_F(StationImportTest, OneBadLineWritesNothingAndIsNamed) {
    const TCsvImport result = ImportStationsCsv(store_,
                                                Csv("西门,2,,数传电台,1 2,西区\r\n"
                                                    "南门,300,,数传电台,,\r\n"
                                                    "北门,3,,数传电台,,\r\n"),
                                                false);
    EXPECT_EQ(Lines(result.Problems),
              std::vector<std::string>{"第3行: RTU的地址码应在1到254之间."});
    EXPECT_FALSE(result.Written);
    ExpectNothingWritten();
}

TEST_F(StationImportTest, ClashesWithTheStoreAndWithinTheFile) {
    const TCsvImport result = ImportStationsCsv(
        store_,
        Csv("东门,5,,数传电台,,\r\n"             // the stored station's name
            "西门,1,13800000001,数传电台,,\r\n"  // the stored GPRS device ID
            "南门,1,13800000002,GPRS网络,,\r\n"  // its address: no clash over GPRS
            "北门,9,,数传电台,,\r\n"
            "北门二,9,,短信息,,\r\n"                 // no SIM number: not stored...
            "中门,9,,数传电台,,\r\n"                 // ...so this clashes with line 5
            "南门二,2,13800000002,GPRS网络,,\r\n"),  // the device ID of line 4
        false);
    EXPECT_EQ(Lines(result.Problems), (std::vector<std::string>{
                                          "第2行: 名称与已保存的控制柜\"东门\"相同.",
                                          "第3行: 设备ID与已保存的控制柜\"东门\"相同.",
                                          "第6行: SIM卡号码错误.",
                                          "第7行: 地址码与第5行(北门)相同.",
                                          "第8行: 设备ID与第4行(南门)相同.",
                                      }));
    ExpectNothingWritten();
}

TEST_F(StationImportTest, DryRunChecksAndWritesNothing) {
    const std::string file = Csv("西门,2,,数传电台,,\r\n");
    const TCsvImport dry = ImportStationsCsv(store_, file, true);
    EXPECT_TRUE(dry.Problems.empty());
    EXPECT_FALSE(dry.Written);
    EXPECT_EQ(dry.Rows, 1);
    ExpectNothingWritten();
    EXPECT_TRUE(ImportStationsCsv(store_, file, false).Written);
    EXPECT_EQ(store_.StationsFile().WriteCount(), writes_ + 1);
}

// A city of 10,000 stations with Chinese names goes out of one store and into another through
// a file, in one write, and comes out of the second as it went into the first.
TEST(StationCsv, TenThousandStationsRoundTrip) {
    constexpr int kStations = 10000;
    // Radio and short-message stations need addresses of their own; GPRS ones share them.
    std::vector<TStoredStation> city;
    for (int n = 1; n <= kStations; ++n) {
        TStoredStation s;
        s.Name = "路灯控制柜" + std::to_string(n) + (n % 7 == 0 ? ", 北段" : "");
        s.LinkKind = n <= 254 ? n % 2 : 2;
        s.RtuAddress = n <= 254 ? n : 1 + n % 254;
        s.PhoneNumber = s.LinkKind == 0 ? "" : std::to_string(13800000000LL + n);
        s.LoopsMask = static_cast<std::uint16_t>(n * 2654435761u);
        s.Group = n % 5 == 0 ? "" : "第" + std::to_string(n % 12) + "区";
        city.push_back(s);
    }

    TempDir first, second;
    TIDataTest from(first.Path());
    ASSERT_TRUE(from.AddStations(city, false).empty());
    const std::string exported = ExportStationsCsv(from);
    first.Write("city.csv", exported);

    TIDataTest to(second.Path());
    const auto writes = to.StationsFile().WriteCount();
    const TCsvImport result = ImportStationsCsv(to, first.Read("city.csv"), false);
    ASSERT_TRUE(result.Problems.empty()) << CsvProblemLine(result.Problems.front());
    EXPECT_TRUE(result.Written);
    EXPECT_EQ(to.StationsFile().WriteCount(), writes + 1);
    EXPECT_EQ(ExportStationsCsv(to), exported);

    const auto stored = to.ReadAllStations();
    ASSERT_EQ(stored.size(), city.size());
    for (std::size_t k = 0; k < city.size(); k += 997) {
        EXPECT_EQ(stored[k].first, static_cast<int>(k + 1));
        EXPECT_EQ(stored[k].second.Name, city[k].Name);
        EXPECT_EQ(stored[k].second.LinkKind, city[k].LinkKind);
        EXPECT_EQ(stored[k].second.RtuAddress, city[k].RtuAddress);
        EXPECT_EQ(stored[k].second.PhoneNumber, city[k].PhoneNumber);
        EXPECT_EQ(stored[k].second.LoopsMask, city[k].LoopsMask);
        EXPECT_EQ(stored[k].second.Group, city[k].Group);
    }
    // The names are GBK on disk.
    EXPECT_NE(second.Read("StationsInfo.Ini").find(Utf8ToGbk("Name=路灯控制柜7, 北段")),
              std::string::npos);

    // The same file again clashes on every line.
    const TCsvImport again = ImportStationsCsv(to, exported, true);
    EXPECT_EQ(again.Problems.size(), city.size());
}
