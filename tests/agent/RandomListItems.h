#pragma once
// Random list records for tests of the windows that choose random lists.
#include "core/DbController.h"

namespace kvtest {

// A random list without entries; its description is the name followed by " desc".
inline TRLItem MakeList(uint16_t id, int formType, const QString& name)
{
    TRLItem rl;
    rl.rlsId = id;
    rl.FormType = formType;
    rl.Name = name;
    rl.Description = name + QStringLiteral(" desc");
    return rl;
}

}  // namespace kvtest
