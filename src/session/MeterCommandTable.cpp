/*
 * Splits and builds the byte table of meter commands: count and length bytes, then the commands
 * back to back. AddsUp gates every reader. AppendReadEnergy runs the box's text through bytes, a
 * command list, a padded table and back to text lines, so the box keeps one format.
 */
#include "session/MeterCommandTable.h"

#include <algorithm>

#include "platform/CheckError.h"
#include "session/ParameterInput.h"

namespace MeterCommandTable {
namespace {

constexpr const char* kAddressError = "电表地址应为12位数字.";
constexpr const char* kTableFull = "最多可设置8条读表命令.";

// Takes the length from the first command, so every command must already have one length or the
// header will not add up. An empty list gives the two-byte table 00 00.
TBytes Table(const std::vector<TBytes>& commands) {
    const size_t length = commands.empty() ? 0 : commands.front().size();
    TBytes table{static_cast<char>(commands.size()), static_cast<char>(length)};
    for (const TBytes& command : commands) table += command;
    return table;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

bool AddsUp(const TBytes& table) {
    // Example: 02 03 followed by six bytes is 8 bytes, which is 2*3+2, so it adds up. A bare
    // header with count 0 also adds up.
    return table.size() >= 2 && table.size() == size_t{ByteAt(table, 0)} * ByteAt(table, 1) + 2;
}

std::vector<TBytes> Commands(const TBytes& table) {
    if (!AddsUp(table)) return {};
    const size_t length = ByteAt(table, 1);
    std::vector<TBytes> commands;
    // A zero length would never advance, so the loop is skipped then. With count 0 and a nonzero
    // length, at already equals the size and no command is taken.
    for (size_t at = 2; length > 0 && at < table.size(); at += length)
        commands.push_back(table.substr(at, length));
    return commands;
}

std::vector<int> CommandsNotReadingEnergy(const TBytes& table) {
    const std::vector<TBytes> commands = Commands(table);
    std::vector<int> wrong;
    for (size_t k = 0; k < commands.size(); ++k)
        if (!MeterFrame::IsReadEnergyCommand(commands[k])) wrong.push_back(static_cast<int>(k + 1));
    return wrong;
}

std::string NotReadingEnergyQuestion(int n) {
    return "第" + std::to_string(n) + "条命令不是有效的电表读数命令, 仍然写入?";
}

std::string AppendReadEnergy(const std::string& boxText, const std::string& addressDigits,
                             MeterFrame::TProtocol protocol) {
    const std::optional<TBytes> address = MeterFrame::AddressBytes(Trim(addressDigits));
    RaiseIfNot(address.has_value(), kAddressError);
    // An empty box gives 00 00 and so no commands; a box that is not a valid table raises here.
    std::vector<TBytes> commands = Commands(MeterCommandsOfText(boxText));
    // Checked before adding: seven commands accept an eighth, eight are refused.
    RaiseIf(commands.size() >= kMaxCommands, kTableFull);
    commands.push_back(MeterFrame::ReadEnergyCommand(*address, protocol));
    size_t length = 0;
    for (const TBytes& command : commands) length = std::max(length, command.size());
    // Shorter commands get wake-up bytes in front. With commands of 14 and 16 bytes, the first
    // gains two, so Table's length byte fits all.
    for (TBytes& command : commands)
        command.insert(0, length - command.size(), static_cast<char>(MeterFrame::kWakeUp));
    // Formatted by MeterCommandLines, so the appended text has the same line layout as a table
    // shown elsewhere.
    return Joined(MeterCommandLines(Table(commands)));
}

}  // namespace MeterCommandTable
