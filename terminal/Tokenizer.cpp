// The tokenizer over the dispatch interface, compiled once for tests and tools; a terminal
// instantiates it over its own dispatcher.
#include "terminal/Tokenizer.h"

namespace korvane {

template class TBasicTokenizer<ITerminalDispatch>;

} // namespace korvane
