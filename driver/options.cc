#include "base/format_text.h"
#include "base/program_end.h"
#include "collection/collection.h"
#include "dictionary/dictionary.h"
#include "driver/driver.h"
#include "driver/driver_internal.h"
#include "messages/messages.h"
#include "platform/platform.h"

std::string help_version(const std::string& version)
{
    size_t dot = version.find('.');
    if (dot == std::string::npos)
        return version + ".00";
    std::string minor = version.substr(dot + 1, version.find('.', dot + 1) - dot - 1);
    if (minor.size() < 2)
        minor.append(2 - minor.size(), '0');
    return version.substr(0, dot) + "." + minor;
}

namespace {

std::string help_text()
{
    return format_text(help_format, help_version(ZETO91_VERSION).c_str(), default_dictionary_name,
                       default_collection_name);
}

[[noreturn]] void show_help()
{
    end_program(0, help_text());
}

// An absolute path can name the dictionary although it starts like an
// option, when it is the last argument: when it names something there that
// is not a directory, when stat cannot tell (the dictionary's own message
// then says it cannot be opened), or when it has the shape of a path,
// /dir/..., whose first component is longer than an option's one letter
// (but not /f, whose collection name may hold slashes).
bool names_a_dictionary(const std::string& arg, bool last)
{
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/'))
        return true;
    if (!last || arg[0] != '/')
        return false;
    NamedKind named = what_is_named(arg);
    if (named == NAMED_OTHER || named == NAMED_UNKNOWN)
        return true;
    size_t slash = arg.find('/', 1);
    return arg.size() > 1 && arg[1] != 'f' && slash != std::string::npos && slash >= 3;
}

}  // namespace

bool parse_options(const std::vector<std::string>& arguments)
{
    bool append_mode = false;
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string& arg = arguments[i];
        bool last = i + 1 == arguments.size();
        if (names_a_dictionary(arg, last)) {
            // Only the last argument can name the dictionary.
            if (last)
                file_names.dictionary_name = arg;
            continue;
        }
        switch (arg.size() > 1 ? arg[1] : '\0') {
        case 'e':
            settings.endless = true;
            break;
        case 'l':
            settings.one_line_limit = false;
            break;
        case 'f':
            settings.collection_named = true;
            file_names.collection_name = arg.substr(2);
            break;
        case 'a':
            settings.record_mode = RECORD_ALL;
            break;
        case 'n':
            settings.record_mode = RECORD_NONE;
            break;
        case 'A':
            append_mode = true;
            break;
        case 'c':
            settings.colour = false;
            break;
        case 'r':
            // The third byte as a signed number, digit or not.
            settings.frequency = static_cast<int16_t>(static_cast<signed char>(arg.size() > 2 ? arg[2] : '\0') - '0');
            break;
        case 'h':
        case 'H':
        case '?':
            show_help();
        default:
            // The help, but a failure all the same.
            end_program(1, msg_bad_option + help_text());
        }
    }
    resolve_recording();
    return append_mode;
}

std::vector<std::string> dictionary_names(const std::string& name)
{
    std::vector<std::string> names = {name, make_path(name)};
    // Last, the sample that came with the program.
    if (name[0] != '/')
        names.push_back(installed_data_dir + name);
    return names;
}

bool read_options(const std::vector<std::string>& arguments, DictionaryFile& dictionary)
{
    // Colour only where it shows; /c turns it off everywhere.
    bool append_mode = parse_options(arguments);
    settings.colour = settings.colour && console_shows_colour();
    if (append_mode) {
        append_temporary(collection_run());
        return false;
    }
    open_dictionary(dictionary_names(file_names.dictionary_name), dictionary);
    if (!open_recording(settings.record_target, collection_run()))
        settings.record_target = TARGET_NONE;
    return true;
}
