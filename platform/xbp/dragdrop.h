// Drop zones: a part whose dropZone is on accepts files (and text) dragged onto it. The drop is queued
// as an event like every input; its dragDrop callback gets {key state, {x, y}} and the dropped data.
#pragma once

#include "platform/value/object.h"

#include <string>
#include <vector>

namespace xb::xbp {

class XbpPart;

// Clipboard formats of dropped data.
constexpr int CLPBRD_TEXT = 1;
constexpr int CLPBRD_FILELIST = 15;

class XbpDragDropData : public Object {
public:
    std::string className() const override { return "XbpDragDropData"; }
    static const ClassTable<XbpDragDropData>& classTable();
    bool getMember(std::string_view name, Value& out) override { return classTable().get(*this, name, out); }
    bool callMethod(std::string_view name, Args args, Value& result) override
    {
        return classTable().call(*this, name, args, result);
    }

    std::vector<std::string> files;  // local paths
    std::string text;
    // The formats the data offers (CLPBRD_FILELIST, CLPBRD_TEXT).
    std::vector<int> formats() const;
    // The file list as an array of paths, or the text; NIL for a format not offered.
    Value getData(int format) const;
};

// GUI thread: makes this part's widget accept drops (called at create when dropZone is on).
void installDropTarget(XbpPart& part);
// Switches the drop zone of a created or new part.
void setDropZone(XbpPart& part, bool on);

}  // namespace xb::xbp
