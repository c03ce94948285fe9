#include "command_line.h"

#include <password_cipher.h>

namespace quorvane {

namespace {

// Stands for "--name" while GTK looks at the command line.
constexpr const char kNameOption[] = "--name";
constexpr const char kShieldedNameOption[] = "--qvn-shielded-name";

bool startsWithOption(const std::string& argument, const std::string& option) {
    return argument.compare(0, option.size(), option) == 0 &&
           (argument.size() == option.size() || argument[option.size()] == '=');
}

}  // namespace

const wxCmdLineEntryDesc CommandLineOptions[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "display usage dialog", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, "v", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "V", "version", "display version", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "e", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "E", "execute", "execute current configuration", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "q", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "Q", "quiet", "be quiet", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "f", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "F", "force", "continue execution on error", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "p", nullptr, nullptr, wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_OPTION, "P", "password", "encrypt password", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_OPTION, "n", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "N", "name", "add prefix to install xml", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_SWITCH, "i", nullptr, nullptr, wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "I", "input", "list of input XML files", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

void ConfigureCommandLineParser(wxCmdLineParser& parser) {
    parser.SetDesc(CommandLineOptions);
    parser.SetSwitchChars(wxS("/-"));
    parser.EnableLongOptions(true);
    // "/" starts a switch, so a host path such as /tmp/a.xml would be read
    // as one.
    parser.SetLogo(
        wxS("Input files are given in Windows form (Z:\\tmp\\a.xml) or relative to the current "
            "folder; a name beginning with \"/\" is read as a switch."));
}

CommandLineFlags EvaluateCommandLine(const wxCmdLineParser& parser) {
    CommandLineFlags flags;
    flags.version = parser.Found(wxS("v")) || parser.Found(wxS("V"));
    flags.input = parser.Found(wxS("i")) || parser.Found(wxS("I"));
    flags.quiet = parser.Found(wxS("q")) || parser.Found(wxS("Q"));
    flags.execute = parser.Found(wxS("e")) || parser.Found(wxS("E"));
    flags.force = parser.Found(wxS("f")) || parser.Found(wxS("F"));
    flags.encrypt = parser.Found(wxS("p")) || parser.Found(wxS("P"));
    if (!parser.Found(wxS("n"), &flags.prefix)) {
        parser.Found(wxS("N"), &flags.prefix);
    }
    if (flags.quiet) {
        flags.execute = true;
    }
    if (flags.encrypt) {
        wxString value;
        if (parser.Found(wxS("p"), &value) || parser.Found(wxS("P"), &value) || parser.Found(wxS("password"), &value)) {
            flags.password = value;
        }
    }
    return flags;
}

bool WriteEncryptedPassword(const wxString& password, std::FILE* out, std::FILE* err) {
    PasswordKey key;
    wxString error;
    if (!LoadPasswordKey(key, &error)) {
        const std::string message = error.utf8_string() + "\n";
        std::fwrite(message.data(), 1, message.size(), err);
        std::fflush(err);
        return false;
    }
    const std::string cipherText = EncryptPassword(password, key).utf8_string();
    std::fwrite(cipherText.data(), 1, cipherText.size(), out);
    std::fflush(out);
    return true;
}

std::vector<std::string> ShieldCommandLine(int argc, char** argv) {
    std::vector<std::string> shielded;
    shielded.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i] != nullptr ? argv[i] : "";
        if (i > 0 && startsWithOption(argument, kNameOption)) {
            argument = kShieldedNameOption + argument.substr(sizeof kNameOption - 1);
        }
        shielded.push_back(std::move(argument));
    }
    return shielded;
}

wxString UnshieldArgument(const wxString& argument) {
    const std::string text = argument.utf8_string();
    if (startsWithOption(text, kShieldedNameOption)) {
        return wxString::FromUTF8(kNameOption + text.substr(sizeof kShieldedNameOption - 1));
    }
    return argument;
}

}  // namespace quorvane
