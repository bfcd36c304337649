/*
 * Supplies the first-start example snippets as text in the snippet file's own form. It loads them
 * into a snippet system only when no snippets file exists and the system holds no snippets yet.
 */
#include "snippets/ExampleSnippets.h"

#include "config/FirstStart.h"
#include "snippets/SnippetSystem.h"

namespace korvane {

// In the file's own form: the menus of the File View are kinds only the reader sets.
std::string_view ExampleSnippetsText() {
    // There are three groups with CRLF line ends: the first for the snippets bar, then groups
    // marked POPUPFOLDERS and POPUPFILES for the File View menus. A TBOX field gives a label and a
    // default after colons. The second TBOX:Folder takes the first one's value, and CONTEXT stands
    // for the clicked item. Only the snippet that runs cd has INVALIDATE 1.
    return "<SNIPPET_GROUP>\r\n"
           "  <NAME>Examples</NAME>\r\n"
           "  <SNIPPET>\r\n"
           "    <NAME>Find files by name</NAME>\r\n"
           "    <DESC>Files below the current folder whose names match a pattern.</DESC>\r\n"
           "    <CMD>find . -type f -name '<TBOX:Name pattern:*.txt>'</CMD>\r\n"
           "    <WINDOW 1>\r\n"
           "    <INVALIDATE 0>\r\n"
           "  </SNIPPET>\r\n"
           "  <SNIPPET>\r\n"
           "    <NAME>Search for text</NAME>\r\n"
           "    <DESC>Lines holding a text, in the files below a folder. Values reach the shell "
           "as typed: keep the quotes around a text with blanks or quotes.</DESC>\r\n"
           "    <CMD>grep -rn -- <TBOX:Text:'some text'> <TBOX:Folder:.></CMD>\r\n"
           "    <WINDOW 1>\r\n"
           "    <INVALIDATE 0>\r\n"
           "  </SNIPPET>\r\n"
           "  <SNIPPET>\r\n"
           "    <NAME>New folder, and go there</NAME>\r\n"
           "    <DESC>Two fields with one label are one field. The File View follows.</DESC>\r\n"
           "    <CMD>mkdir -p '<TBOX:Folder:new-folder>' && cd '<TBOX:Folder>'</CMD>\r\n"
           "    <WINDOW 1>\r\n"
           "    <INVALIDATE 1>\r\n"
           "  </SNIPPET>\r\n"
           "</SNIPPET_GROUP>\r\n"
           "<SNIPPET_GROUP>\r\n"
           "  <POPUPFOLDERS>\r\n"
           "  <NAME>Examples for folders</NAME>\r\n"
           "  <SNIPPET>\r\n"
           "    <NAME>Size of the folder</NAME>\r\n"
           "    <DESC>Right click on a folder in the File View: CONTEXT is its name.</DESC>\r\n"
           "    <CMD>du -sh <CONTEXT:Folder></CMD>\r\n"
           "    <WINDOW 1>\r\n"
           "    <INVALIDATE 0>\r\n"
           "  </SNIPPET>\r\n"
           "</SNIPPET_GROUP>\r\n"
           "<SNIPPET_GROUP>\r\n"
           "  <POPUPFILES>\r\n"
           "  <NAME>Examples for files</NAME>\r\n"
           "  <SNIPPET>\r\n"
           "    <NAME>Follow the end of the file</NAME>\r\n"
           "    <DESC>Right click on a file in the File View. Ctrl+C ends it.</DESC>\r\n"
           "    <CMD>tail -n <TBOX:Lines:50> -f <CONTEXT:File></CMD>\r\n"
           "    <WINDOW 1>\r\n"
           "    <INVALIDATE 0>\r\n"
           "  </SNIPPET>\r\n"
           "</SNIPPET_GROUP>\r\n";
}

bool SeedExampleSnippets(TSnippetSystem& system, const std::string& snippetsFile) {
    // Both checks must pass. An existing file, even an empty one, or snippets already loaded
    // leaves the system untouched and returns false.
    if (!FileMissing(snippetsFile) || system.Count() != 0) return false;
    system.LoadFromText(ExampleSnippetsText());
    return true;
}

} // namespace korvane
