/*
 * Keeps a whole query result in memory and lets the caller walk its rows and read fields by column
 * name, converted to the type asked for. Open fills the rows, Move shifts the position, and the
 * getters go through Find. Setters change a copy of the current row, which Update puts back into
 * the rows in memory; nothing here writes to the database. Requery runs the stored statement again
 * and replaces the rows, edits included.
 */
#include "corvex/cache/Recordset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "CacheConnection.h"

namespace corvex {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    // The form of std::equal with both ends also compares lengths, so a prefix does not match.
    // Only ASCII letters are folded, whatever the locale.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// A text read as a number the way the database layer converts it: blanks around
// it allowed, nothing else.
std::optional<double> TextNumber(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    std::string trimmed = text.substr(first, last - first + 1);
    char* end = nullptr;
    double value = std::strtod(trimmed.c_str(), &end);
    // The whole text must be used up: " 12 " gives 12, while "12 kg" gives nothing. Overflow such
    // as "1e999" becomes infinity and is refused as well.
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> AsNumber(const SqlValue& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*number);
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    if (const auto* text = std::get_if<std::string>(&value))
        return TextNumber(*text);
    return std::nullopt;
}

std::optional<std::int32_t> AsLong(const SqlValue& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        // Out of range gives no value instead of a cut-off one: 3000000000 is refused.
        if (*number < std::numeric_limits<std::int32_t>::min() || *number > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(*number);
    }
    std::optional<double> real = AsNumber(value);
    if (!real)
        return std::nullopt;
    // Rounds half to even, as the automation conversions do.
    double rounded = std::nearbyint(*real);
    // Tested after rounding, since rounding can leave the range: 2147483647.4 passes, but
    // 2147483647.5 rounds up to 2147483648 and is refused.
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

std::optional<bool> AsBool(const SqlValue& value)
{
    // The words are tried first, then any number: "TRUE" and "-1" are true, "0" is false, and
    // "yes" gives no value.
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (SameName(*text, "true"))
            return true;
        if (SameName(*text, "false"))
            return false;
    }
    std::optional<double> number = AsNumber(value);
    if (!number)
        return std::nullopt;
    return *number != 0.0;
}

std::string AsText(const SqlValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    // Large enough for any 64-bit integer or shortest-form double. std::to_chars ignores the
    // locale and writes no terminator, so the string is built from the end pointer. NULL becomes
    // an empty text.
    char buffer[64];
    std::to_chars_result result{};
    if (const auto* number = std::get_if<std::int64_t>(&value))
        result = std::to_chars(buffer, buffer + sizeof buffer, *number);
    else if (const auto* real = std::get_if<double>(&value))
        result = std::to_chars(buffer, buffer + sizeof buffer, *real);
    else
        return {};
    return std::string(buffer, result.ptr);
}

}  // namespace

Recordset::~Recordset() { Close(); }

bool Recordset::HasRow() const
{
    // The position may also be -1, before the first row, or the row count, after the last.
    return open_ && position_ >= 0 && position_ < static_cast<std::int64_t>(rows_.size());
}

const SqlValue* Recordset::Find(std::string_view column) const
{
    if (!HasRow())
        return nullptr;
    // Reads see a pending edit before Update. The pointer returned goes into the row itself, so it
    // must not be kept across Move, Update, Requery or Close.
    const SqlRow& row = editing_ ? edit_ : rows_[static_cast<std::size_t>(position_)];
    for (std::size_t i = 0; i < columns_.size() && i < row.size(); ++i)
        if (SameName(columns_[i], column))
            return &row[i];
    return nullptr;
}

SqlValue* Recordset::FindForEdit(std::string_view column)
{
    if (!HasRow())
        return nullptr;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (!SameName(columns_[i], column))
            continue;
        // The row is copied at the first change only, and only once the column is found, so an
        // unknown name starts no edit and the setters then do nothing.
        if (!editing_) {
            edit_ = rows_[static_cast<std::size_t>(position_)];
            editing_ = true;
        }
        return i < edit_.size() ? &edit_[i] : nullptr;
    }
    return nullptr;
}

std::string Recordset::GetText(std::string_view column) const
{
    const SqlValue* value = Find(column);
    return value ? AsText(*value) : std::string();
}

ctl::String Recordset::GetString(std::string_view column) const { return ctl::String(GetText(column)); }

std::int32_t Recordset::GetLong(std::string_view column, std::int32_t& value) const
{
    // A closed recordset leaves the caller's value as it is. An open one with no row, no such
    // column or an unreadable value sets it to 0.
    if (!open_)
        return value;
    const SqlValue* field = Find(column);
    std::optional<std::int32_t> number = field ? AsLong(*field) : std::nullopt;
    value = number.value_or(0);
    return value;
}

void Recordset::GetBool(std::string_view column, std::uint8_t& value) const
{
    const SqlValue* field = Find(column);
    std::optional<bool> flag = field ? AsBool(*field) : std::nullopt;
    value = flag.value_or(false) ? 1 : 0;
}

void Recordset::GetDate(std::string_view column, double& value) const
{
    // Only numbers count: a text like "2024-01-05" is not one and gives 0.0.
    value = 0.0;
    const SqlValue* field = Find(column);
    if (field)
        value = AsNumber(*field).value_or(0.0);
}

void Recordset::SetString(std::string_view column, const ctl::String& value)
{
    // The field becomes text whatever it held before; later numeric reads convert that text.
    if (SqlValue* field = FindForEdit(column))
        *field = std::string(value);
}

void Recordset::SetLong(std::string_view column, std::int32_t value)
{
    if (SqlValue* field = FindForEdit(column))
        *field = static_cast<std::int64_t>(value);
}

void Recordset::Update()
{
    if (editing_ && HasRow())
        rows_[static_cast<std::size_t>(position_)] = std::move(edit_);
    edit_.clear();
    editing_ = false;
}

void Recordset::Move(std::int32_t n)
{
    if (!open_)
        return;
    // Has to come before the position changes, because Update writes to the row at position_ and
    // would otherwise overwrite another row.
    Update();
    std::int64_t count = static_cast<std::int64_t>(rows_.size());
    // With 3 rows and position 1, moving by 5 stops at 3, where there is no row; moving by -1 from
    // there reaches the last row, 2. The sum is 64-bit and can't overflow.
    position_ = std::clamp<std::int64_t>(position_ + n, -1, count);
}

std::int32_t Recordset::RecordCount() const
{
    if (!open_)
        return 0;
    return static_cast<std::int32_t>(std::min<std::size_t>(rows_.size(), std::numeric_limits<std::int32_t>::max()));
}

void Recordset::Close()
{
    connection_.reset();
    sql_.clear();
    parameters_.clear();
    columns_.clear();
    rows_.clear();
    edit_.clear();
    editing_ = false;
    position_ = 0;
    open_ = false;
}

bool Recordset::Open(std::shared_ptr<CacheConnection> connection, std::string sql, std::vector<SqlValue> parameters)
{
    // The old result goes first, so a failed Open leaves the recordset closed. The arguments are
    // held by value and are not touched by this.
    Close();
    if (!connection)
        return false;
    std::vector<std::string> columns;
    std::vector<SqlRow> rows;
    if (!connection->Query(sql, parameters, columns, rows))
        return false;
    connection_ = std::move(connection);
    sql_ = std::move(sql);
    parameters_ = std::move(parameters);
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    position_ = 0;
    open_ = true;
    return true;
}

bool Recordset::Requery()
{
    if (!open_ || !connection_)
        return false;
    std::vector<std::string> columns;
    std::vector<SqlRow> rows;
    // On failure the old rows, position and pending edit all stay. On success a pending edit is
    // dropped without Update, and the position returns to the first row.
    if (!connection_->Query(sql_, parameters_, columns, rows))
        return false;
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    edit_.clear();
    editing_ = false;
    position_ = 0;
    return true;
}

}  // namespace corvex
