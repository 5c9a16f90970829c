/*
 * Checks the Jet dialect layer. NormaliseJetDateTime turns a literal into "YYYY-MM-DD HH:MM:SS" or
 * refuses it. TranslateJetStatement replaces each #...# literal outside quoted text and bracketed
 * names with its normalised form in single quotes. One bad literal makes the whole statement fail
 * with a non-empty error.
 */
#include <gtest/gtest.h>

#include "store/jet_dialect.h"

namespace vellmark {
namespace {

struct LiteralCase {
    const char* literal;
    // nullptr means the literal must be refused.
    const char* normal;  // nullptr: refused
};

TEST(JetDialect, DateTimeLiterals) {
    // Fields of one or two digits are zero-padded, surrounding spaces are trimmed, seconds may be
    // left out, and a date alone means midnight. The year must have exactly four digits, and "/"
    // is accepted only when both date separators are "/". Hour 24 at 0:0 moves to the next day's
    // midnight, so 9999-12-31 24:0:0 is refused because no next day exists within four-digit
    // years.
    const LiteralCase cases[] = {
        {"2012-11-15 9:5:7", "2012-11-15 09:05:07"},
        {"2012-11-15 09:05:07", "2012-11-15 09:05:07"},
        {"2012-11-15 0:0:0", "2012-11-15 00:00:00"},
        {"2012-11-15 23:59:59", "2012-11-15 23:59:59"},
        {" 2012-1-5 1:0 ", "2012-01-05 01:00:00"},
        {"2012/11/15 9:5:7", "2012-11-15 09:05:07"},
        {"2012-11-15", "2012-11-15 00:00:00"},
        {"2012-2-29 12:0:0", "2012-02-29 12:00:00"},
        // Hour 24: midnight at the end of the day, across month and year ends.
        {"2012-11-15 24:0:0", "2012-11-16 00:00:00"},
        // Past it within hour 24: the day's last second, not the next day's first hour.
        {"2012-11-15 24:59:59", "2012-11-15 23:59:59"},
        {"2012-11-15 24:0:1", "2012-11-15 23:59:59"},
        {"9999-12-31 24:59:59", "9999-12-31 23:59:59"},
        {"2012-11-30 24:0:0", "2012-12-01 00:00:00"},
        {"2012-12-31 24:0:0", "2013-01-01 00:00:00"},
        {"2012-2-28 24:0:0", "2012-02-29 00:00:00"},
        // Impossible moments are refused, not moved.
        {"2012-13-1 0:0:0", nullptr},
        {"2012-0-1 0:0:0", nullptr},
        {"2012-11-32 0:0:0", nullptr},
        {"2012-11-0 0:0:0", nullptr},
        {"2013-2-29 0:0:0", nullptr},
        {"2012-2-30 0:0:0", nullptr},
        {"2012-11-15 25:0:0", nullptr},
        {"2012-11-15 9:60:0", nullptr},
        {"2012-11-15 9:0:60", nullptr},
        {"9999-12-31 24:0:0", nullptr},
        {"99-1-1 0:0:0", nullptr},
        // Not a date-time at all.
        {"", nullptr},
        {"2012-11-15 9", nullptr},
        {"2012-11-15 9:5:", nullptr},
        {"2012-11/15 9:5:7", nullptr},
        {"2012-11-15 9:5:7 x", nullptr},
        {"2012-11-15x9:5:7", nullptr},
        {"-2012-11-15 9:5:7", nullptr},
        {"20121-11-15 9:5:7", nullptr},
        {"2012-111-15 9:5:7", nullptr},
        {"' or 1=1 --", nullptr},
    };
    for (const LiteralCase& c : cases) {
        const std::optional<std::string> normal = NormaliseJetDateTime(c.literal);
        if (c.normal == nullptr) {
            // On failure the message shows the text that was wrongly accepted.
            EXPECT_FALSE(normal.has_value()) << c.literal << " gave " << normal.value_or("");
        } else {
            // value_or("(refused)") makes an unexpected refusal show up as a text mismatch.
            EXPECT_EQ(normal.value_or("(refused)"), c.normal) << c.literal;
        }
    }
}

struct StatementCase {
    const char* jet;
    const char* sqlite;  // nullptr: refused
};

TEST(JetDialect, Statements) {
    // Quoted text, including a doubled quote, double-quoted names and bracketed names pass through
    // untouched. An unterminated quote leaves the rest of the statement as it is. An unterminated
    // or empty #...# literal refuses the statement.
    const StatementCase cases[] = {
        {"values(1, 1520, 91200, '192.168.1.10', 80, #2012-11-15 9:5:7#)",
         "values(1, 1520, 91200, '192.168.1.10', 80, '2012-11-15 09:05:07')"},
        {"where t between #2012-11-15 1:0:0# and #2012-11-15 24:59:59# order by t",
         "where t between '2012-11-15 01:00:00' and '2012-11-15 23:59:59' order by t"},
        // '#' inside quoted text or a bracketed name is not a literal.
        {"select '#1#', \"a#b\", [c#d] from t", "select '#1#', \"a#b\", [c#d] from t"},
        {"select 'it''s #x#', #2012-1-1#", "select 'it''s #x#', '2012-01-01 00:00:00'"},
        {"select * from DDosThreshold", "select * from DDosThreshold"},
        {"select 'unterminated #", "select 'unterminated #"},
        {"where t = #2012-13-1 0:0:0#", nullptr},
        {"where t = #2012-11-15 9:5:7", nullptr},
        {"where t = ##", nullptr},
    };
    for (const StatementCase& c : cases) {
        const JetTranslation translation = TranslateJetStatement(c.jet);
        if (c.sqlite == nullptr) {
            EXPECT_FALSE(translation.ok) << c.jet;
            // A refusal must carry a reason, since callers report it as the error description.
            EXPECT_FALSE(translation.error.empty()) << c.jet;
        } else {
            // The translation error is printed when an accepted case fails, to show why it was
            // refused.
            EXPECT_TRUE(translation.ok) << c.jet << ": " << translation.error;
            EXPECT_EQ(translation.statement, c.sqlite);
        }
    }
}

}  // namespace
}  // namespace vellmark
