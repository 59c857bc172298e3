// The place list shipped beside the program, held against the centres of well-known cities:
// a place is where the city's government sits, not a district on the city's edge.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/Encoding.h"
#include "protocol/ByteUtils.h"
#include "support/TempDir.h"

namespace {

// A point given as degrees of longitude and latitude.
struct TPoint {
    double Longitude, Latitude;
};

// Great-circle distance in km.
double DistanceKm(TPoint a, TPoint b) {
    // The mean radius of the Earth; together with kRadians it makes one degree along a meridian
    // about 111.2 km.
    constexpr double kEarthRadiusKm = 6371.0;
    constexpr double kRadians = M_PI / 180;
    const double dLat = (b.Latitude - a.Latitude) * kRadians;
    const double dLon = (b.Longitude - a.Longitude) * kRadians;
    // This is the haversine term, the square of half the chord between the points on a unit
    // sphere, so 2R asin(sqrt h) gives the arc length.
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(a.Latitude * kRadians) * std::cos(b.Latitude * kRadians) *
                         std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadiusKm * std::asin(std::sqrt(h));
}

// "n=n,province,city,longitude,latitude" lines of the shipped file, by city.
std::map<std::string, TPoint> ShippedPlaces() {
    std::map<std::string, TPoint> places;
    // The file is read whole and turned from GBK into UTF-8, so that its city names compare equal
    // with the UTF-8 literals in the test.
    std::string text = GbkToUtf8(ReadWholeFile(RTU_SHIPPED_PLACES));
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        // A last line with no newline after it ends at the end of the text.
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(begin, end - begin));
        // begin moves past the newline before any line is skipped, so the loop always moves
        // forward.
        begin = end + 1;
        // Blank lines, lines starting with ';' and section lines starting with '[' carry no place.
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        // This takes everything after the first '='. With no '=', find gives npos, and npos + 1
        // wraps to 0, so the whole line is taken.
        const std::string value = line.substr(line.find('=') + 1);
        // GetField counts from 1 here, so field 3 is the city and fields 4 and 5 are the
        // coordinates. A later line with the same city replaces the earlier one, and a field that
        // is not a number makes std::stod throw.
        places[GetField(value, 3, ',')] = {std::stod(GetField(value, 4, ',')),
                                           std::stod(GetField(value, 5, ','))};
    }
    return places;
}

TEST(ShippedPlacesTest, CitiesLieAtTheirCentres) {
    // City centres (the old town or the seat of government), to about a kilometre.
    const struct {
        const char* city;
        TPoint centre;
    } kCentres[] = {
        {"北京", {116.40, 39.90}},     {"天津", {117.20, 39.13}},
        {"上海", {121.47, 31.23}},     {"重庆", {106.55, 29.56}},
        {"石家庄", {114.51, 38.04}},   {"太原", {112.55, 37.87}},
        {"呼和浩特", {111.75, 40.84}}, {"沈阳", {123.43, 41.80}},
        {"长春", {125.32, 43.82}},     {"哈尔滨", {126.53, 45.80}},
        {"南京", {118.80, 32.06}},     {"杭州", {120.16, 30.27}},
        {"合肥", {117.23, 31.82}},     {"福州", {119.30, 26.08}},
        {"南昌", {115.86, 28.68}},     {"济南", {117.00, 36.65}},
        {"郑州", {113.63, 34.75}},     {"武汉", {114.30, 30.59}},
        {"长沙", {112.94, 28.23}},     {"广州", {113.26, 23.13}},
        {"南宁", {108.37, 22.82}},     {"海口", {110.35, 20.02}},
        {"成都", {104.07, 30.57}},     {"贵阳", {106.63, 26.65}},
        {"昆明", {102.71, 25.04}},     {"拉萨", {91.13, 29.65}},
        {"西安", {108.94, 34.34}},     {"兰州", {103.83, 36.06}},
        {"西宁", {101.78, 36.62}},     {"银川", {106.23, 38.49}},
        {"乌鲁木齐", {87.62, 43.83}},  {"香港", {114.16, 22.28}},
        {"澳门", {113.54, 22.19}},     {"臺北", {121.56, 25.04}},
        {"高雄", {120.30, 22.62}},     {"喀什地区", {75.99, 39.47}},
        {"深圳", {114.06, 22.54}},     {"苏州", {120.59, 31.30}},
        {"青岛", {120.38, 36.07}},     {"大连", {121.61, 38.91}},
        {"厦门", {118.09, 24.48}},     {"宁波", {121.55, 29.87}},
        {"大同", {113.30, 40.08}},     {"桂林", {110.29, 25.27}},
        {"洛阳", {112.45, 34.62}},     {"徐州", {117.18, 34.26}},
        {"鄂尔多斯", {109.78, 39.61}}, {"延边朝鲜族自治州", {129.51, 42.89}},
    };
    // Each shipped point must lie within 15 km of the centre listed for its city.
    constexpr double kToleranceKm = 15;
    const std::map<std::string, TPoint> places = ShippedPlaces();
    // More than 330 places must load, so a file that yields only a few fails here before any city
    // is looked up.
    ASSERT_GT(places.size(), 330u);
    for (const auto& c : kCentres) {
        // Any failure inside the loop is reported together with the city's name.
        SCOPED_TRACE(c.city);
        const auto place = places.find(c.city);
        // ASSERT stops the test at the first city that is missing from the file.
        ASSERT_NE(place, places.end());
        EXPECT_LT(DistanceKm(place->second, c.centre), kToleranceKm)
            << place->second.Longitude << ", " << place->second.Latitude;
    }
}

}  // namespace
