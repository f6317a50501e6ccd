#include "varnolek/db/json_text.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace varnolek::db {

namespace {

void append_escaped(std::string& out, const std::string& utf8) {
    out.push_back('"');
    const QString text = QString::fromStdString(utf8);
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case u'"': out += "\\\""; continue;
        case u'\\': out += "\\\\"; continue;
        case u'\n': out += "\\n"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\t': out += "\\t"; continue;
        case u'\b': out += "\\b"; continue;
        case u'\f': out += "\\f"; continue;
        default: break;
        }
        if (u >= 0x20 && u <= 0x7e) {
            out.push_back(static_cast<char>(u));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
            out += buf;
        }
    }
    out.push_back('"');
}

void append_float(std::string& out, double d) {
    // Python writes the non-finite numbers as bare words rather than failing or writing null.
    if (std::isnan(d)) {
        out += "NaN";
    } else if (std::isinf(d)) {
        out += d > 0 ? "Infinity" : "-Infinity";
    } else {
        // Shortest round-trip digits, in exponent form below 1e-4 and from 1e16 on, as Python's
        // repr; a whole number keeps its ".0".
        std::string text = fmt::format("{}", d);
        if (text.find_first_of(".e") == std::string::npos) text += ".0";
        out += text;
    }
}

void append(std::string& out, const nlohmann::ordered_json& v) {
    using T = nlohmann::ordered_json::value_t;
    switch (v.type()) {
    case T::null:
    case T::discarded: out += "null"; break;
    case T::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case T::number_integer:
    case T::number_unsigned: out += v.dump(); break;
    case T::number_float: append_float(out, v.get<double>()); break;
    case T::string: append_escaped(out, v.get_ref<const std::string&>()); break;
    case T::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ", ";
            first = false;
            append(out, item);
        }
        out.push_back(']');
        break;
    }
    case T::object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first) out += ", ";
            first = false;
            append_escaped(out, key);
            out += ": ";
            append(out, item);
        }
        out.push_back('}');
        break;
    }
    case T::binary: throw nlohmann::ordered_json::type_error::create(302, "binary data cannot be stored as JSON text", &v);
    }
}

}  // namespace

std::string json_dumps(const nlohmann::ordered_json& value) {
    std::string out;
    append(out, value);
    return out;
}

QString json_dumps_qstring(const nlohmann::ordered_json& value) { return QString::fromStdString(json_dumps(value)); }

namespace {

// While the text is parsed, the bare words stand in strings marked with U+0001 on both sides (a
// stored text of that very form would read back as the number; nothing lets a user type one).
constexpr const char* NON_FINITE[] = {"-Infinity", "Infinity", "NaN"};

std::string mark_of(const char* word) { return std::string("\x01") + word + "\x01"; }

// The text with the bare words NaN, Infinity and -Infinity outside strings replaced by their
// marked strings; empty when there is none.
std::string patch_non_finite(const std::string& text) {
    std::string out;
    bool in_string = false, changed = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            out.push_back(c);
            if (c == '\\' && i + 1 < text.size()) out.push_back(text[++i]);
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        const char* found = nullptr;
        for (const char* word : NON_FINITE)
            if (text.compare(i, std::strlen(word), word) == 0) {
                found = word;
                break;
            }
        if (!found) {
            out.push_back(c);
            continue;
        }
        out += std::string("\"\\u0001") + found + "\\u0001\"";
        i += std::strlen(found) - 1;
        changed = true;
    }
    return changed ? out : std::string();
}

void restore_non_finite(nlohmann::ordered_json& v) {
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == mark_of("NaN")) v = std::numeric_limits<double>::quiet_NaN();
        else if (s == mark_of("Infinity")) v = std::numeric_limits<double>::infinity();
        else if (s == mark_of("-Infinity")) v = -std::numeric_limits<double>::infinity();
    } else if (v.is_structured()) {
        for (auto& item : v) restore_non_finite(item);
    }
}

}  // namespace

nlohmann::ordered_json json_loads(const std::string& text) {
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::ordered_json::parse_error&) {
        // The non-finite numbers are written as Python writes them; read them back the same way.
        const std::string patched = patch_non_finite(text);
        if (patched.empty()) throw;
        auto value = nlohmann::ordered_json::parse(patched);
        restore_non_finite(value);
        return value;
    }
}

bool json_equal(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    // nlohmann::json keeps its members sorted, so comparing in that form ignores insertion order.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

}  // namespace varnolek::db
