// The status window's form is used only outside this library; including its
// header here makes the build generate it for the library's users.
#include "ui_frmStatus.h"
