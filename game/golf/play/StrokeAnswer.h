#pragma once
// What the game service's answer to one attempt of a stroke report means: the one judgement the report queue
// (StrokeReport.cpp) makes of every attempt, kept apart as a pure function of what the attempt brought back.
//
// The answer's body is read by the names of its members, wherever they stand: JSON members have no order, and a
// service's library writes them in its own. "success" is the answer's member of that name; the stroke an answer
// names is its member "id" of its member "data", given as a JSON number or as a string of decimal digits (as many
// services write ids), a whole number 0..2147483647 either way. Any other id (negative, fractional, too large, a
// string of anything else, null, an object) names no stroke: the game would have to cut or round it, and would
// then close or cancel another of the service's strokes.
//
// No clock, no thread, no global: everything it reads is given.

#include "engine/core/Str.h"

// The answer's "success", by its name.
enum AnswerSuccess
{
    SUCCESS_ABSENT = 0,  // no such member, or no JSON object at all
    SUCCESS_TRUE = 1,
    SUCCESS_FALSE = 2,
    SUCCESS_NOT_BOOL = 3,  // a member of that name that is no true or false
};

// The stroke the answer's "data" "id" names.
enum AnswerId
{
    ID_ABSENT = 0,   // no "data" object, or no "id" in it
    ID_READ = 1,     // a whole number the game holds
    ID_REFUSED = 2,  // an "id" of another form
};

struct StrokeAnswerBody
{
    int success = SUCCESS_ABSENT;
    int id = ID_ABSENT;
    int value = -1;  // the stroke id when read
    // What stood at data.id, for the log: the member as JSON ("5164", "\"abc\"", "null"), whole, or "nothing" (no
    // such member, or no JSON object at all). It is the peer's text: a log shows it through Zek::LogQuote.
    Zek::CStrL seen;
};

// Reads "success" and "data"."id" of an answer's text by their names.
StrokeAnswerBody StrokeAnswer_Read(const char* text);

// A JSON value as an id of the service's, by the rule above (a whole number 0..2147483647, as a number or as a
// string of its decimal digits); false for any other value. The round text's ids are read by it too.
struct cJSON;
bool StrokeAnswer_IdOf(const cJSON* item, int& value);

// What came back for one attempt, as the service client judged it.
enum AnswerCame
{
    CAME_WORD = 0,      // the service's own word: one JSON object with a boolean "success"
    CAME_STAND_IN = 1,  // something answered in the service's place (a proxy's page, a gateway's JSON, a redirect)
    CAME_NOTHING = 2,   // no answer at all: the exchange broke off or its wait ran out, or no service was reached
};

// Whose stroke the id of an answer to a create names, of the pending strokes the game knows in the round.
enum StrokeOwner
{
    STROKE_UNKNOWN = 0,           // none the game knows: it may be this stroke
    STROKE_PLAYERS_EARLIER = 1,   // one of the player's own earlier strokes
    STROKE_OTHER_PLAYERS = 2,     // another player's, still pending
    STROKE_OTHERS_FINALIZED = 3,  // another player's, finalized (or on its way to be)
    STROKE_FORGOTTEN = 4,         // none it keeps, but it let some of the round's finalized strokes go
};

// The report kinds judged here (StrokeReportKind's values): a create, a finalize, a mulligan.
struct StrokeAnswerFacts
{
    int kind = 0;
    int came = CAME_NOTHING;
    bool reached = false;  // for what was no word of the service's: the request may have reached the service
    long status = 0;       // the HTTP status, 0 when none came
    StrokeAnswerBody body;
    bool lost = false;  // an earlier attempt may have been carried out, and its answer never came
    int owner = STROKE_UNKNOWN;
    bool last = false;  // no further attempt will be made: what came is settled as it stands
};

enum VerdictStep
{
    VERDICT_SETTLED = 0,     // the report is done with: the rest of the verdict holds
    VERDICT_ASK_AGAIN = 1,   // no word of the service's, and it may have acted: the very same request again
    VERDICT_SEND_AGAIN = 2,  // no word of the service's, and nothing reached it: sent again as it was
};

// Why a report settled as it did: the one line the queue writes of it.
enum VerdictWhy
{
    WHY_DONE = 0,                // the service said yes and named what it made
    WHY_DONE_WITHOUT_ID = 1,     // the service said yes, naming no stroke the game can read
    WHY_REFUSED = 2,             // the service said no at the report's first attempt
    WHY_NOT_THERE = 3,           // what it names is not there, at the report's first attempt: refused
    WHY_GONE_AFTER_LOST = 4,     // not there when asked again: the attempt whose answer was lost acted
    WHY_KEPT_NAMED = 5,          // a create refused again naming the pending stroke the lost try made
    WHY_KEPT_NAMES_KNOWN = 6,    // a create refused again naming a stroke the game knows as another
    WHY_KEPT_UNNAMED = 7,        // a create refused again with 409 naming none: the lost try is kept pending
    WHY_REFUSED_AFTER_LOST = 8,  // refused when asked again for another reason: the lost attempt may have acted
    WHY_NO_WORD = 9,             // settled without the service's word
};

struct StrokeAnswerVerdict
{
    int step = VERDICT_SETTLED;
    bool serviceWord = false;  // settled by the service's own word (it ends an outage)
    int errorKind = -1;        // the failure shown: 1 not reached, 3 refused, 4 unknown, 5 an earlier try kept
    int strokeId = -1;         // the stroke it names: a create's pending stroke, a finalize's stroke
    int mulligan = 0;          // a mulligan's MulliganAnswer
    int why = WHY_DONE;
};

// A refusal because what the request names is not there (any more): 404, 409 or 410 to a finalize or a mulligan,
// 409 to a create (the player has a stroke pending). The service's whatever page it comes in.
bool StrokeAnswer_IsNotThere(int kind, long status);

// The one judgement of an attempt's answer.
StrokeAnswerVerdict StrokeAnswer_Judge(const StrokeAnswerFacts& facts);
