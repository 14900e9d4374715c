// Checks JSON values against the published event schema, with the part of JSON Schema it uses:
// type (one or several), const, enum, required, properties, items, oneOf, minimum and pattern.
// Keys the schema does not name are allowed, as the schema promises readers.
#pragma once

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "tests/support/json_value.h"

namespace pellrun::testing {

namespace json_schema_detail {

inline bool IsType(const JsonValue& value, const std::string& type) {
    using Kind = JsonValue::Kind;
    if (type == "null") return value.kind == Kind::Null;
    if (type == "boolean") return value.kind == Kind::Bool;
    if (type == "string") return value.kind == Kind::String;
    if (type == "array") return value.kind == Kind::Array;
    if (type == "object") return value.kind == Kind::Object;
    if (type == "number") return value.kind == Kind::Number;
    if (type == "integer")
        return value.kind == Kind::Number && value.text.find_first_of(".eE") == std::string::npos;
    return false;
}

inline bool SameValue(const JsonValue& a, const JsonValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case JsonValue::Kind::Null:
            return true;
        case JsonValue::Kind::Bool:
            return a.boolean == b.boolean;
        case JsonValue::Kind::Number:
            return a.number == b.number;
        case JsonValue::Kind::String:
            return a.text == b.text;
        default:
            return false;  // the schema compares scalars only
    }
}

}  // namespace json_schema_detail

// Empty when `value` matches `schema`; otherwise where and why it does not.
inline std::string SchemaMismatch(const JsonValue& value, const JsonValue& schema,
                                  const std::string& at = "$") {
    using namespace json_schema_detail;
    if (const JsonValue* type = schema.Find("type")) {
        bool any = false;
        if (type->kind == JsonValue::Kind::Array) {
            for (const JsonValue& one : type->elements)
                any = any || IsType(value, one.text);
        } else {
            any = IsType(value, type->text);
        }
        if (!any) return at + ": not of the type the schema gives";
    }
    if (const JsonValue* constant = schema.Find("const"); constant && !SameValue(value, *constant))
        return at + ": not \"" + constant->text + "\"";
    if (const JsonValue* choices = schema.Find("enum")) {
        bool any = false;
        for (const JsonValue& choice : choices->elements)
            any = any || SameValue(value, choice);
        if (!any) return at + ": not one of the values the schema allows (" + value.text + ")";
    }
    if (const JsonValue* minimum = schema.Find("minimum");
        minimum && value.kind == JsonValue::Kind::Number && value.number < minimum->number)
        return at + ": below " + minimum->text;
    if (const JsonValue* pattern = schema.Find("pattern");
        pattern && value.kind == JsonValue::Kind::String &&
        !std::regex_search(value.text, std::regex(pattern->text)))
        return at + ": \"" + value.text + "\" does not match " + pattern->text;
    if (const JsonValue* required = schema.Find("required");
        required && value.kind == JsonValue::Kind::Object)
        for (const JsonValue& key : required->elements)
            if (!value.Has(key.text)) return at + ": no \"" + key.text + "\"";
    if (const JsonValue* properties = schema.Find("properties");
        properties && value.kind == JsonValue::Kind::Object)
        for (std::size_t i = 0; i < properties->keys.size(); ++i)
            if (const JsonValue* member = value.Find(properties->keys[i]))
                if (std::string why = SchemaMismatch(*member, properties->elements[i],
                                                     at + "." + properties->keys[i]);
                    !why.empty())
                    return why;
    if (const JsonValue* items = schema.Find("items");
        items && value.kind == JsonValue::Kind::Array)
        for (std::size_t i = 0; i < value.elements.size(); ++i)
            if (std::string why =
                    SchemaMismatch(value.elements[i], *items, at + "[" + std::to_string(i) + "]");
                !why.empty())
                return why;
    if (const JsonValue* branches = schema.Find("oneOf")) {
        int matching = 0;
        std::string closest = at + ": matches none of the schema's events";
        for (const JsonValue& branch : branches->elements) {
            const std::string why = SchemaMismatch(value, branch, at);
            if (why.empty()) ++matching;
            // The branch of the same event tells best why it failed.
            const JsonValue* event = branch["properties"].Find("event");
            if (!why.empty() && event && event->Has("const") &&
                value["event"].text == (*event)["const"].text)
                closest = why;
        }
        if (matching != 1) return matching == 0 ? closest : at + ": matches several events";
    }
    return "";
}

// The repository's event schema, parsed.
inline const JsonValue& DownloadEventSchema() {
    static const JsonValue schema = [] {
        std::ifstream file(std::string(PELLRUN_SOURCE_DIR) + "/schema/download-events.schema.json");
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        std::optional<JsonValue> parsed = ParseJson(text);
        return parsed ? *parsed : JsonValue{};
    }();
    return schema;
}

}  // namespace pellrun::testing
