#include "codec/common/status.h"

StatusHookFn StatusHook = nullptr;
ActivityHookFn ActivityHook = nullptr;
ProgressHookFn ProgressHook = nullptr;

const char* StatusName(int32_t code) {
    switch (code) {
#define ZK_NAME_CASE(value, name, text) \
    case value:                         \
        return #name;
        ZK_STATUS_CODES(ZK_NAME_CASE)
#undef ZK_NAME_CASE
    }
    return "Status?";
}

const char* StatusText(int32_t code) {
    switch (code) {
#define ZK_TEXT_CASE(value, name, text) \
    case value:                         \
        return text;
        ZK_STATUS_CODES(ZK_TEXT_CASE)
#undef ZK_TEXT_CASE
    }
    return "unknown status";
}

const char* ActivityName(int32_t code) {
    switch (code) {
#define ZK_NAME_CASE(value, name, text) \
    case value:                         \
        return #name;
        ZK_ACTIVITY_CODES(ZK_NAME_CASE)
#undef ZK_NAME_CASE
    }
    return "Activity?";
}
