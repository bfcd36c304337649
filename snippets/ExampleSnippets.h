// The example snippets of a first start: a group on the snippets bar and one for each
// File View menu, showing what fill-in fields do. The user deletes them like any group.
#pragma once

#include <string>
#include <string_view>

namespace korvane {

class TSnippetSystem;

// The examples as snippets.ini holds them.
std::string_view ExampleSnippetsText();

// Without a snippets.ini the system gets the examples; true when it did. An existing
// file, even an empty one, is taken as it is.
bool SeedExampleSnippets(TSnippetSystem& system, const std::string& snippetsFile);

} // namespace korvane
