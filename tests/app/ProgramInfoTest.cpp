/*
 * Tests InfoRequest, which looks for --help, -h or --version among the arguments. An argument that
 * follows an option taking a value is that value, and --help wins or loses purely by coming first.
 * Only exact arguments count, so "--data-dir=--help", "--helpful" and "-version" ask for nothing.
 */
#include "app/ProgramInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProgramInfo, InfoRequestIsTheFirstHelpOrVersionThatIsNotAnOptionsValue) {
    struct TCase {
        std::vector<std::string> Args;
        TInfoRequest Expected;
    };
    const TCase cases[] = {
        {{}, TInfoRequest::None},
        {{"--data-dir", "/srv/a"}, TInfoRequest::None},
        {{"--help"}, TInfoRequest::Help},
        {{"-h"}, TInfoRequest::Help},
        {{"--version"}, TInfoRequest::Version},
        {{"--data-dir", "/srv/a", "--version", "--help"}, TInfoRequest::Version},
        {{"--help", "--version"}, TInfoRequest::Help},
        // A folder or file that happens to be named like the options is a value.
        {{"--data-dir", "--help"}, TInfoRequest::None},
        {{"--screenshot", "--version", "--help"}, TInfoRequest::Help},
        {{"--data-dir=--help"}, TInfoRequest::None},
        {{"--helpful", "-version"}, TInfoRequest::None},
    };
    for (const TCase& c : cases) {
        std::string line;
        for (const std::string& arg : c.Args) line += arg + " ";
        SCOPED_TRACE(line);
        // In the case "--screenshot --version --help", --version is the screenshot's value, so
        // Help is found.
        EXPECT_EQ(InfoRequest(c.Args, {"--data-dir", "--screenshot"}), c.Expected);
    }
}

}  // namespace
