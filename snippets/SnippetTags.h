// Fill-in tags in a snippet's command: "<TBOX:Label:Default>" asks for a text,
// "<CONTEXT:Label>" offers the File View item. Finding, merging and filling them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct TFields {
    std::string TagType; // "TBOX" or "CONTEXT" (or another word the search let through)
    std::string Label;
    std::string DefaultValue;
};
using TFieldsArray = std::vector<TFields>;
using TStringArray = std::vector<std::string>;

// One filled-in row of the dialog.
struct TFieldValue {
    std::string Label;
    std::string Value;
};

// Every tag in order of appearance, each with its "<" and ">".
TStringArray GetSnippetTags(std::string_view command);

// The fields of the tags, one per label (the first tag with a label decides its
// type and default). CONTEXT fields default to contextValue.
TFieldsArray GetParsedTags(const TStringArray& tags, std::string_view contextValue);

// The pieces between separators, empty pieces included.
TStringArray Explode(std::string_view text, std::string_view separator);

// Puts each row's value in place of the tags of its label, in one pass over the
// command: values go in exactly as typed and are never searched for tags. The text
// between the tags goes through literal when one is given.
std::string ApplyFields(std::string_view command, const std::vector<TFieldValue>& rows,
                        const std::function<std::string(std::string_view)>& literal = {});

} // namespace korvane
