#include <string>
#include <vector>

#include "checker/checker.h"
#include "generator/generator.h"
#include "messages/checker_messages.h"
#include "platform/platform.h"

namespace {

// A command line the checker cannot follow: said on standard error, with
// the usage, and a status of its own.
int usage_error(const std::string& message)
{
    console_open(2);
    console_write(message);
    console_write(chk_usage);
    console_close();
    return CHECK_USAGE;
}

// A whole number from min to max, all of arg.
bool read_number(const std::string& arg, long min, long max, long& n)
{
    if (arg.empty() || arg.size() > 9 || arg.find_first_not_of("0123456789") != std::string::npos)
        return false;
    n = std::stol(arg);
    return n >= min && n <= max;
}

}  // namespace

int main(int argc, char** argv)
{
    prepare_process();
    console_open(1);
    // Options as GNU programs take them: each acts where it stands, and
    // "--" ends them.  The preview's /l and /r are zeto91's own, spelt as
    // it spells them; a dictionary of such a name is written ./l.
    std::vector<std::string> dictionaries;
    bool options_ended = false;
    Preview preview;
    bool seeded = false, preview_only = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // --show N, --seed S and --template LINE, also with "=".
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        if (!options_ended && (name == "--show" || name == "--seed" || name == "--template")) {
            std::string value = equals != std::string::npos ? arg.substr(equals + 1) : i + 1 < argc ? argv[++i] : "";
            long n;
            bool show = name == "--show", seed = name == "--seed";
            if (!read_number(value, show ? 1 : 0, show ? 100000 : seed ? 65535 : 1 << 30, n))
                return usage_error(chk_bad_number + arg + (equals == std::string::npos ? " " + value : "") + "\n");
            if (show) {
                preview.maxims = static_cast<int>(n);
            } else if (seed) {
                preview.seed = static_cast<uint16_t>(n);
                seeded = preview_only = true;
            } else {
                preview.template_line = static_cast<int>(n);
                preview_only = true;
            }
            continue;
        }
        if (!options_ended && arg == "/l") {
            preview.options.one_line_limit = false;
            preview_only = true;
        } else if (!options_ended && arg.size() <= 3 && arg.compare(0, 2, "/r") == 0) {
            // As zeto91 reads it: the third byte, as a signed byte, less '0'.
            preview.options.frequency = static_cast<signed char>(arg.c_str()[2]) - '0';
            preview_only = true;
        } else if (options_ended || arg.empty() || arg[0] != '-') {
            dictionaries.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help" || arg == "--version") {
            console_write(arg == "--help" ? std::string(chk_usage) + chk_help_body
                                          : std::string("zeto91-check (zeto91) ") + ZETO91_VERSION + "\n");
            return console_close() ? CHECK_CLEAN : CHECK_ERRORS;
        } else {
            return usage_error(chk_unknown_option + arg + "\n");
        }
    }
    if (dictionaries.empty())
        return usage_error(chk_no_dictionary);
    if (preview_only && preview.maxims == 0)
        return usage_error(chk_preview_only);
    // Without a seed, one made as zeto91 makes its own.
    if (!seeded)
        preview.seed = seed_of_this_run();
    int status = CHECK_CLEAN;
    for (const std::string& dictionary : dictionaries) {
        CheckResult result = check_dictionary(dictionary, &preview);
        if (result == CHECK_ERRORS || (result == CHECK_WARNINGS && status == CHECK_CLEAN))
            status = result;
    }
    if (!console_close())
        status = CHECK_ERRORS;
    return status;
}
