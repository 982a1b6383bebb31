// libkml's view of a KML text: the elements its parser does not know and the known ones it found in a wrong
// parent. The library is built without run-time type information, so this file is too (a visitor derives
// from its class); nothing else of the tests lives here.
#include <kml/dom.h>

#include <string>
#include <vector>

namespace w32test {

namespace {

class Strays : public kmldom::Visitor {
public:
    std::vector<std::string> found;
    void VisitElement(const kmldom::ElementPtr& e) override
    {
        for (size_t i = 0; i < e->get_unknown_elements_array_size(); ++i)
            found.push_back("libkml: unknown " + e->get_unknown_elements_array_at(i));
        for (size_t i = 0; i < e->get_misplaced_elements_array_size(); ++i)
            found.push_back("libkml: misplaced element of type " +
                            std::to_string(int(e->get_misplaced_elements_array_at(i)->Type())));
    }
};

}  // namespace

std::vector<std::string> libkmlStrays(const std::string& text)
{
    std::string errors;
    const kmldom::ElementPtr kml = kmldom::Parse(text, &errors);
    if (!kml)
        return {"libkml: " + errors};
    Strays strays;
    kmldom::SimplePreorderDriver(&strays).Visit(kml);
    return strays.found;
}

}  // namespace w32test
