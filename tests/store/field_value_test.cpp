/*
 * Checks how CADORecordset::GetFieldValue reads one stored value as an int32_t, a double or a
 * string. The declared column type, as classified by KindFromDeclaredType, chooses the conversion;
 * for an expression with no declared type, the value's SQLite storage class chooses it. Each case
 * stands on a one-row result and reads all three outputs, each preset to a mark. A refused read
 * must return false, leave its output as it was and set the SQLITE_MISMATCH code.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

#include "store/ado_database.h"
#include "store/ado_recordset.h"
#include "store/error_codes.h"
#include "store/field_value.h"
#include "tests/support/temp_database.h"

namespace vellmark {
namespace {

// A value stored in a column of a declared type (or given by an expression),
// read into each of the three outputs. Empty optionals and nullptr mark a
// conversion that is refused.
struct ConversionCase {
    const char* declared;  // nullptr: an expression without a declared type
    const char* stored;    // SQL value
    // Empty means the integer read is refused and the output must keep kIntegerMark.
    std::optional<int32_t> asInteger;
    std::optional<double> asDouble;
    // nullptr means the text read is refused.
    const char* asText;
};

// Each output is preset to one of these values, so a refused read can be seen to leave it
// untouched.
constexpr int32_t kIntegerMark = 123456;
constexpr double kDoubleMark = -0.5;
const char* const kTextMark = "unchanged";

class Conversion : public ::testing::Test {
protected:
    void SetUp() override {
        test::MakeDatabase(m_dir.Path() / "statis.mdb");
        // The bare "Dbq=" form of the connection string names the database file directly.
        ASSERT_TRUE(m_database.Open("Dbq=" + m_dir.Str() + "/statis.mdb;"));
    }

    // Opens a recordset standing on the one row of the case.
    void OpenCase(CADORecordset& set, const ConversionCase& c, int index) {
        std::string query;
        // An expression is selected as is and has no declared type, so only its storage class is
        // left to decide the conversion.
        if (c.declared == nullptr) {
            query = std::string("select ") + c.stored + " as v";
        } else {
            // All cases share one database, so each gets its own table named by its index (k0, k1,
            // ...); reusing an index would make the create fail.
            const std::string table = "k" + std::to_string(index);
            ASSERT_TRUE(m_database.Execute("create table " + table + " (v " + c.declared + ")"));
            ASSERT_TRUE(m_database.Execute("insert into " + table + " values (" + c.stored + ")"));
            query = "select v from " + table;
        }
        ASSERT_TRUE(set.Open(query)) << set.GetLastErrorString();
        // Every case must yield exactly one row, so the reads below stand on that row.
        ASSERT_EQ(set.GetRecordCount(), 1);
    }

    test::TempDir m_dir;
    CADODatabase m_database;
};

TEST_F(Conversion, Table) {
    // A NULL reads as 0, 0.0 or "" and counts as success. A boolean reads as -1 or 0, has no
    // double reading and prints as "T" or "F". An integer outside the int32_t range is refused as
    // an integer but still reads as a double. Date-time values refuse both numeric reads. A BLOB
    // refuses all three reads.
    const ConversionCase cases[] = {
        // empty or NULL
        {"INTEGER", "NULL", 0, 0.0, ""},
        {"DATETIME", "NULL", 0, 0.0, ""},
        {"TEXT", "NULL", 0, 0.0, ""},
        // boolean
        {"BOOLEAN", "1", -1, std::nullopt, "T"},
        {"BOOLEAN", "0", 0, std::nullopt, "F"},
        {"BIT", "-1", -1, std::nullopt, "T"},
        {"YESNO", "0", 0, std::nullopt, "F"},
        // signed 16 and 32 bits, unsigned 8 bits
        {"INTEGER", "40000", 40000, 40000.0, "40000"},
        {"INT", "-7", -7, -7.0, "-7"},
        {"LONG", "2147483647", 2147483647, 2147483647.0, "2147483647"},
        {"COUNTER", "-2147483648", -2147483647 - 1, -2147483648.0, "-2147483648"},
        {"SMALLINT", "-300", -300, -300.0, "-300"},
        {"TINYINT", "255", 255, 255.0, "255"},
        {"BYTE", "7", 7, 7.0, "7"},
        // beyond 32 bits (SQLite integers are 64-bit): no integer reading
        {"INTEGER", "5000000000", std::nullopt, 5000000000.0, "5000000000"},
        // single precision: 10 significant digits of the float
        {"SINGLE", "0.1", std::nullopt, static_cast<double>(0.1f), "0.1000000015"},
        {"SINGLE", "123456789012", std::nullopt, static_cast<double>(123456789012.0f), "1.234567905e+11"},
        // double precision: gcvt with 20 digits
        {"DOUBLE", "0.1", std::nullopt, 0.1, "0.10000000000000001"},
        {"REAL", "100", std::nullopt, 100.0, "100"},
        {"FLOAT", "1e21", std::nullopt, 1e21, "1e+21"},
        // decimal
        {"DECIMAL(10,2)", "12.34", std::nullopt, 12.34, "12.34"},
        {"CURRENCY", "15", std::nullopt, 15.0, "15"},
        {"NUMERIC", "-0.5", std::nullopt, -0.5, "-0.5"},
        // date and time
        {"DATETIME", "'2012-11-15 09:05:07'", std::nullopt, std::nullopt, "2012-11-15 09:05:07"},
        {"DATE", "'2012-11-05'", std::nullopt, std::nullopt, "2012-11-05 00:00:00"},
        // text, also what a date column holds that is no date
        {"TEXT", "'SYN攻击'", std::nullopt, std::nullopt, "SYN攻击"},
        {"VARCHAR(15)", "'192.168.1.10'", std::nullopt, std::nullopt, "192.168.1.10"},
        {"DATETIME", "'2012-02-30 00:00:00'", std::nullopt, std::nullopt, "2012-02-30 00:00:00"},
        // any other kind
        {"BLOB", "x'0102'", std::nullopt, std::nullopt, nullptr},
        // expressions: the stored value's class decides
        {nullptr, "40000", 40000, 40000.0, "40000"},
        {nullptr, "2.5", std::nullopt, 2.5, "2.5"},
        {nullptr, "'abc'", std::nullopt, std::nullopt, "abc"},
        {nullptr, "NULL", 0, 0.0, ""},
        {nullptr, "x'00'", std::nullopt, std::nullopt, nullptr},
    };
    int index = 0;
    for (const ConversionCase& c : cases) {
        // The trace labels every failure inside the loop with the declared type and the stored
        // value.
        SCOPED_TRACE(std::string(c.declared != nullptr ? c.declared : "(expression)") + " " + c.stored);
        CADORecordset set(&m_database);
        // index++ gives each case a fresh table name.
        OpenCase(set, c, index++);

        int32_t integer = kIntegerMark;
        // The return value must match whether the case allows the read. value_or puts the mark in
        // place for a refused read.
        EXPECT_EQ(set.GetFieldValue("v", integer), c.asInteger.has_value());
        EXPECT_EQ(integer, c.asInteger.value_or(kIntegerMark));

        double real = kDoubleMark;
        EXPECT_EQ(set.GetFieldValue("v", real), c.asDouble.has_value());
        EXPECT_EQ(real, c.asDouble.value_or(kDoubleMark));

        std::string text = kTextMark;
        EXPECT_EQ(set.GetFieldValue("v", text), c.asText != nullptr);
        EXPECT_EQ(text, c.asText != nullptr ? c.asText : kTextMark);

        // This check runs after all three reads, so a later successful read must not clear the
        // mismatch left by an earlier refused one. For BOOLEAN, the double read is refused, the
        // text read then succeeds, and the last error must still be the mismatch code.
        if (!c.asInteger || !c.asDouble || c.asText == nullptr) {
            EXPECT_EQ(set.GetLastError(), ErrorCodeFromSqlite(SQLITE_MISMATCH));
        }
    }
}

TEST_F(Conversion, DateFormats) {
    ASSERT_TRUE(m_database.Execute("create table d (v DATETIME)"));
    // The Jet literal is normalised on insert, so single-digit fields are stored padded, as
    // "2012-11-05 09:03:07".
    ASSERT_TRUE(m_database.Execute("insert into d values (#2012-11-5 9:3:7#)"));
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"", "2012-11-05 09:03:07"},
        {"%Y-%m-%d %H:%M:%S", "2012-11-05 09:03:07"},
        {"%d/%m/%Y", "05/11/2012"},
        {"%H:%M", "09:03"},
        {"%a %j", "Mon 310"},
    };
    CADORecordset set(&m_database);
    ASSERT_TRUE(set.Open("select v from d"));
    for (const auto& c : cases) {
        std::string text;
        // The column is declared as "v" but looked up as "V", so the name lookup must ignore case.
        EXPECT_TRUE(set.GetFieldValue("V", text, c.format));
        EXPECT_EQ(text, c.text) << c.format;
    }
}

// Classification ignores case and any size in parentheses, maps BIGINT to Int32, and maps BLOB,
// the empty string and nullptr to Empty.
TEST(DeclaredType, Kinds) {
    const struct {
        const char* declared;
        ValueKind kind;
    } cases[] = {
        {"DATETIME", ValueKind::DateTime}, {"date", ValueKind::DateTime},      {"TIME", ValueKind::DateTime},
        {"TIMESTAMP", ValueKind::DateTime}, {"BOOLEAN", ValueKind::Boolean},   {"bit", ValueKind::Boolean},
        {"YESNO", ValueKind::Boolean},     {"SMALLINT", ValueKind::Int16},     {"INTEGER", ValueKind::Int32},
        {"int", ValueKind::Int32},         {"LONG", ValueKind::Int32},         {"COUNTER", ValueKind::Int32},
        {"BIGINT", ValueKind::Int32},      {"TINYINT", ValueKind::UInt8},      {"BYTE", ValueKind::UInt8},
        {"SINGLE", ValueKind::Single},     {"REAL", ValueKind::Double},        {"FLOAT", ValueKind::Double},
        {"DOUBLE", ValueKind::Double},     {"DECIMAL(10, 2)", ValueKind::Decimal},
        {"NUMERIC", ValueKind::Decimal},   {"CURRENCY", ValueKind::Decimal},   {"TEXT", ValueKind::Text},
        {"VARCHAR(15)", ValueKind::Text},  {"CHAR", ValueKind::Text},          {"BLOB", ValueKind::Empty},
        {"", ValueKind::Empty},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KindFromDeclaredType(c.declared), c.kind) << c.declared;
    }
    EXPECT_EQ(KindFromDeclaredType(nullptr), ValueKind::Empty);
}

}  // namespace
}  // namespace vellmark
