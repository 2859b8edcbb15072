#include "checker/checker.h"
#include "messages/checker_messages.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    prepare_process();
    console_open(1);
    int status = CHECK_CLEAN;
    if (argc < 2) {
        console_write(chk_usage);
        status = CHECK_ERRORS;
    }
    for (int i = 1; i < argc; i++) {
        CheckResult result = check_dictionary(argv[i]);
        if (result == CHECK_ERRORS || (result == CHECK_WARNINGS && status == CHECK_CLEAN))
            status = result;
    }
    if (!console_close())
        status = CHECK_ERRORS;
    return status;
}
