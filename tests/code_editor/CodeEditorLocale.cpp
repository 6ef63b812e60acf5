#include <clocale>
#include <cstdlib>

namespace
{
// Character classes (iswalpha and JUCE's) follow the locale on Linux: the editor's tests run in
// the same UTF-8 locale as the product.
const bool localeSet = [] {
    setenv("LC_CTYPE", "C.UTF-8", 1);
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}();
} // namespace
