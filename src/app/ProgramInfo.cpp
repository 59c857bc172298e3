/*
 * Builds the version line and scans the arguments in order for the first help or version flag,
 * answering None when neither appears.
 */
#include "app/ProgramInfo.h"

#include "app/Version.h"

std::string VersionText(const std::string& program) {
    return program + " " RTU_VERSION "\n";
}

TInfoRequest InfoRequest(const std::vector<std::string>& args,
                         const std::set<std::string>& valueOptions) {
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& word = args[k];
        if (word == "--help" || word == "-h") return TInfoRequest::Help;
        if (word == "--version") return TInfoRequest::Version;
        // Skips the option's value, so "--data-dir --help" names a folder rather than asking for
        // help.
        if (valueOptions.count(word)) ++k;
    }
    return TInfoRequest::None;
}
