#include "game/golf/play/StrokeAnswer.h"

#include <cjson/cJSON.h>
#include <cmath>
#include <cstring>

#include "game/golf/play/StrokeReport.h"

namespace
{
constexpr double kLargestId = 2147483647.0;

// A string of decimal digits as the service writes an id: no sign, no blank, no leading zero but in "0" itself.
bool DigitsAsId(const char* text, int& value)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n == 0 || n > 10 || (n > 1 && text[0] == '0'))
        return false;
    double v = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10.0 + double(text[i] - '0');
    }
    if (v > kLargestId)
        return false;
    value = int(v);
    return true;
}

void Seen(StrokeAnswerBody& body, const cJSON* id)
{
    char* text = cJSON_PrintUnformatted(id);
    body.seen = text ? text : "?";
    cJSON_free(text);
}
}  // namespace

StrokeAnswerBody StrokeAnswer_Read(const char* text)
{
    StrokeAnswerBody body;
    cJSON* answer = cJSON_Parse(text ? text : "");
    if (!cJSON_IsObject(answer))
    {
        body.seen = "nothing";
        cJSON_Delete(answer);
        return body;
    }
    const cJSON* success = cJSON_GetObjectItemCaseSensitive(answer, "success");
    body.success = !success                 ? SUCCESS_ABSENT
                   : cJSON_IsTrue(success)  ? SUCCESS_TRUE
                   : cJSON_IsFalse(success) ? SUCCESS_FALSE
                                            : SUCCESS_NOT_BOOL;
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(answer, "data");
    const cJSON* id = cJSON_IsObject(data) ? cJSON_GetObjectItemCaseSensitive(data, "id") : nullptr;
    if (!id)
    {
        body.seen = "nothing";
        cJSON_Delete(answer);
        return body;
    }
    Seen(body, id);
    body.id = StrokeAnswer_IdOf(id, body.value) ? ID_READ : ID_REFUSED;
    if (body.id != ID_READ)
        body.value = -1;
    cJSON_Delete(answer);
    return body;
}

bool StrokeAnswer_IdOf(const cJSON* item, int& value)
{
    if (cJSON_IsNumber(item))
    {
        const double v = item->valuedouble;
        if (!std::isfinite(v) || v < 0.0 || v > kLargestId || v != std::floor(v))
            return false;
        value = int(v);
        return true;
    }
    return cJSON_IsString(item) && DigitsAsId(item->valuestring, value);
}

bool StrokeAnswer_IsNotThere(int kind, long status)
{
    if (kind == REPORT_CREATE)
        return status == 409;
    return (kind == REPORT_FINALIZE || kind == REPORT_MULLIGAN) && (status == 404 || status == 409 || status == 410);
}

StrokeAnswerVerdict StrokeAnswer_Judge(const StrokeAnswerFacts& f)
{
    StrokeAnswerVerdict v;
    const bool word = f.came == CAME_WORD;
    const bool yes = word && f.body.success == SUCCESS_TRUE;
    const bool no = word && f.body.success == SUCCESS_FALSE;
    // A refusal because what the request names is not there is the service's whatever page it came in, and it
    // carried nothing out itself.
    const bool notThere = !yes && StrokeAnswer_IsNotThere(f.kind, f.status);
    v.serviceWord = word || notThere;
    const int noWordKind = f.lost || f.reached ? 4 : 1;

    if (f.kind == REPORT_MULLIGAN)
    {
        v.mulligan = MULLIGAN_REFUSED;
        if (yes)
            v.mulligan = MULLIGAN_GRANTED;
        else if (notThere)
        {
            // The stroke it names was the player's, created and finalized by the service: no longer there when
            // asked again, the attempt whose answer was lost cancelled it.
            v.mulligan = f.lost ? MULLIGAN_GRANTED : MULLIGAN_REFUSED;
            v.why = f.lost ? WHY_GONE_AFTER_LOST : WHY_NOT_THERE;
        }
        else if (no)
        {
            v.mulligan = f.lost ? MULLIGAN_UNKNOWN : MULLIGAN_REFUSED;
            v.why = f.lost ? WHY_REFUSED_AFTER_LOST : WHY_REFUSED;
        }
        else if (!f.last)
            v.step = f.reached ? VERDICT_ASK_AGAIN : VERDICT_SEND_AGAIN;
        else
        {
            v.mulligan = MULLIGAN_UNKNOWN;
            v.why = WHY_NO_WORD;
        }
        if (v.mulligan == MULLIGAN_UNKNOWN)
            v.errorKind = 4;
        return v;
    }

    if (yes)
    {
        // Done. The stroke it made is named only by an id the game can hold as it is.
        v.strokeId = f.body.id == ID_READ ? f.body.value : -1;
        v.why = f.body.id == ID_READ ? WHY_DONE : WHY_DONE_WITHOUT_ID;
        return v;
    }
    if (f.kind == REPORT_CREATE && f.lost && (no || notThere))
    {
        // Refused when asked again: a service that keeps one pending stroke per player refuses the try asked again
        // because the lost one made it. The stroke it names is that try, unless the game knows it as another.
        if (f.body.id == ID_READ && f.owner == STROKE_UNKNOWN)
        {
            v.strokeId = f.body.value;
            v.why = WHY_KEPT_NAMED;
        }
        else if (f.body.id == ID_READ)
        {
            v.errorKind = kReportKeptEarlierTry;
            v.why = WHY_KEPT_NAMES_KNOWN;
        }
        else if (notThere)
        {
            v.errorKind = kReportKeptEarlierTry;
            v.why = WHY_KEPT_UNNAMED;
        }
        else
        {
            v.errorKind = 4;
            v.why = WHY_REFUSED_AFTER_LOST;
        }
        return v;
    }
    if (f.kind == REPORT_FINALIZE && notThere)
    {
        // The pending stroke it names was made for it: gone when asked again, the lost attempt finalized it (its
        // stroke id did not come back); gone at its first attempt, the service refuses it.
        v.errorKind = f.lost ? -1 : 3;
        v.why = f.lost ? WHY_GONE_AFTER_LOST : WHY_NOT_THERE;
        return v;
    }
    if (no || notThere)
    {
        // Refused now; after an attempt whose answer was lost the service may hold what that attempt made.
        v.errorKind = f.lost ? 4 : 3;
        v.why = f.lost ? WHY_REFUSED_AFTER_LOST : WHY_REFUSED;
        return v;
    }
    if (!f.last)
    {
        v.step = f.reached ? VERDICT_ASK_AGAIN : VERDICT_SEND_AGAIN;
        return v;
    }
    v.errorKind = noWordKind;
    v.why = WHY_NO_WORD;
    return v;
}
