// The verdict's words as the window and the text output show them.
#include "health.h"

namespace smart {

std::u16string_view VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Good: return u"良好";
    case Verdict::Caution: return u"注意";
    case Verdict::Bad: return u"危険";
    case Verdict::Unknown: break;
    }
    return u"不明";
}

}  // namespace smart
