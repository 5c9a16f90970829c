#pragma once

#include <cstdint>
#include <string>

namespace vellmark {

// The kind of a field value, which decides how GetFieldValue converts it.
// SQLite stores only NULL, 64-bit integers, doubles, text and blobs; the
// column's declared type says which of the old engine's kinds the value is.
enum class ValueKind {
    Empty,      // NULL
    Boolean,    // BOOLEAN, BIT, YESNO, LOGICAL
    Int16,      // SMALLINT, SHORT
    Int32,      // INTEGER, INT, LONG, COUNTER; an integer of any column that fits
    UInt8,      // BYTE, TINYINT
    Int64,      // an integer too large for 32 bits (sums, BIGINT): not in the old engine
    Single,     // SINGLE
    Double,     // REAL, FLOAT, DOUBLE; a floating value of any column
    Decimal,    // DECIMAL, NUMERIC, CURRENCY, MONEY
    DateTime,   // DATETIME, DATE, TIME, TIMESTAMP holding date-time text
    Text,       // TEXT, VARCHAR, CHAR, MEMO; text of any column
    Other,      // blobs
};

// The kind a declared column type asks for; Empty when the type says nothing
// (an expression, or a type name of no known kind), so the stored value's own
// class decides.
ValueKind KindFromDeclaredType(const char* declaredType);

struct FieldValue {
    ValueKind kind = ValueKind::Empty;
    int64_t integer = 0;  // Boolean, Int16, Int32, UInt8, Int64; Decimal held as an integer
    double real = 0.0;    // Single, Double; Decimal held as a floating value
    bool decimalIsReal = false;
    std::string text;     // Text; DateTime as 'YYYY-MM-DD HH:MM:SS'
};

// The value of one stored SQLite value (storage class SQLITE_INTEGER, ...)
// under the kind its column declares. A stored value that does not fit the
// declared kind (text in an INTEGER column, a number in a DATETIME column)
// keeps the kind of its storage class.
FieldValue MakeFieldValue(ValueKind declared, int storageClass, int64_t integer, double real, std::string text);

// The conversions of GetFieldValue. False for a conversion the old engine
// did not offer; the output is then left unchanged.
bool ConvertToInteger(const FieldValue& value, int32_t& out);
bool ConvertToDouble(const FieldValue& value, double& out);
bool ConvertToText(const FieldValue& value, const std::string& dateFormat, std::string& out);

}  // namespace vellmark
