// `simwin ras`: sets up phonebook entries of the RAS stand-in and lists them
// and the connections programs dialled.
//
//   ras add ENTRY [--result CODE] [--delay MS]
//       adds the entry (or changes the one of that name): dialling it takes
//       MS milliseconds (default 0) and gives CODE (default 0: connected).
//   ras list
//       one entry a line: name, result code, delay in ms (tab-separated)
//   ras connections
//       one connection a line: handle, entry, "connected" or "failed CODE",
//       dialled, answered, hung up (empty while open) (tab-separated)
#include "ras_command.h"

#include "simwin/ras.h"
#include "simwin/text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

const char* const kUsage =
    "usage: simwin ras add ENTRY [--result CODE] [--delay MS]\n"
    "       simwin ras list | connections\n";

// Longest entry name RAS takes.
constexpr size_t kMaxEntryName = 256;
// A longer dial would hold a program for longer than any test or user wants.
constexpr uint32_t kMaxDelayMs = 600000;

int usageError(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n%s", message.c_str(), kUsage);
    return 1;
}

std::optional<uint32_t> parseNumber(const std::string& text, uint32_t max) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max) return std::nullopt;
    return static_cast<uint32_t>(value);
}

bool usableEntryName(const std::string& name) {
    if (name.empty() || simwin::utf8ToAnsi(name).size() > kMaxEntryName) return false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

int addCommand(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("ras add needs an entry name.");
    const std::string& name = args[0];
    if (!usableEntryName(name)) {
        std::fprintf(stderr,
                     "ERROR: \"%s\" is not a phonebook entry name: 1 to %zu characters, no control characters.\n",
                     name.c_str(), kMaxEntryName);
        return 1;
    }
    uint32_t result = 0;
    uint32_t delay = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string option = simwin::toLowerAscii(args[i]);
        if (option != "--result" && option != "--delay") return usageError("unknown argument \"" + args[i] + "\".");
        if (i + 1 >= args.size()) return usageError(option + " needs a number.");
        const std::string& text = args[++i];
        const auto value = parseNumber(text, option == "--result" ? UINT32_MAX : kMaxDelayMs);
        if (!value) {
            std::fprintf(stderr, "ERROR: \"%s\" is not a value of %s: %s.\n", text.c_str(), option.c_str(),
                         option == "--result" ? "a RAS result code, 0 to 4294967295" : "milliseconds, 0 to 600000");
            return 1;
        }
        (option == "--result" ? result : delay) = *value;
    }
    simwin::rasAddEntry(name, result, delay);
    return 0;
}

}  // namespace

int runRasCommand(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("ras needs add, list or connections.");
    const std::string verb = simwin::toLowerAscii(args[0]);
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (verb == "add") return addCommand(rest);
    if (verb == "list" || verb == "connections") {
        if (!rest.empty()) return usageError("ras " + verb + " takes no arguments.");
        if (verb == "list") {
            for (const auto& e : simwin::rasEntries()) std::printf("%s\t%u\t%u\n", e.name.c_str(), e.result, e.delayMs);
            return 0;
        }
        for (const auto& c : simwin::rasConnections()) {
            const std::string state = c.error == 0 ? "connected" : "failed " + std::to_string(c.error);
            std::printf("%llu\t%s\t%s\t%s\t%s\t%s\n", static_cast<unsigned long long>(c.handle), c.entry.c_str(),
                        state.c_str(), c.dialled.c_str(), c.answered.c_str(), c.hungUp.c_str());
        }
        return 0;
    }
    return usageError("unknown ras command \"" + args[0] + "\".");
}
