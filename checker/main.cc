#include <string>
#include <vector>

#include "checker/checker.h"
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

}  // namespace

int main(int argc, char** argv)
{
    prepare_process();
    console_open(1);
    // Options as GNU programs take them: each acts where it stands, and
    // "--" ends them.
    std::vector<std::string> dictionaries;
    bool options_ended = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (options_ended || arg.empty() || arg[0] != '-') {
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
    int status = CHECK_CLEAN;
    for (const std::string& dictionary : dictionaries) {
        CheckResult result = check_dictionary(dictionary);
        if (result == CHECK_ERRORS || (result == CHECK_WARNINGS && status == CHECK_CLEAN))
            status = result;
    }
    if (!console_close())
        status = CHECK_ERRORS;
    return status;
}
