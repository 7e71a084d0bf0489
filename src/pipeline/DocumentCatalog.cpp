#include "pipeline/DocumentCatalog.h"

#include "core/OCRError.h"
#include "pipeline/PdfDestinations.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>

namespace quorvane::DocumentCatalog {

namespace {

using Object = QPDFObjectHandle;

// What each entry is called when it cannot be copied.
struct Entry {
    const char* key;
    const char* description;
};

constexpr Entry plainEntries[] = {
    {"/OCProperties", "the layers' visibility"},
    {"/Lang", "the document's language"},
    {"/ViewerPreferences", "the viewer preferences"},
    {"/PageLayout", "the page layout"},
    {"/PageMode", "the page mode"},
    {"/URI", "the base address of relative links"},
    {"/AF", "the associated files"},
    {"/PieceInfo", "the applications' data"},
    {"/Collection", "the portfolio's layout"},
};

// More than any real document has, over all its threads: a crafted file cannot make millions.
constexpr size_t maxBeads = 100000;

// Article threads lead a reader through a story's columns across pages, bead by bead: each bead a
// rectangle on a page, moved here with that page's drawing. Beads on pages the output lacks go.
void copyThreads(const PdfDocument& source, QPDF& output, const std::vector<QPDFPageObjectHelper>& pages,
                 const std::vector<QPDFMatrix>& placements) {
    Object threads = source.qpdf().getRoot().getKey("/Threads");
    if (!threads.isArray()) {
        return;
    }
    std::map<QPDFObjGen, size_t> pageIndices;
    for (int index = 0; index < source.pageCount(); ++index) {
        pageIndices.emplace(source.page(index)->pageObject().getObjectHandle().getObjGen(), size_t(index));
    }
    Object copies = Object::newArray();
    std::set<QPDFObjGen> seen; // over all threads: a thread or a bead listed twice is read once
    for (Object thread : threads.aitems()) {
        if (thread.isIndirect() && !seen.insert(thread.getObjGen()).second) {
            continue;
        }
        Object copy = output.makeIndirectObject(Object::parse("<< /Type /Thread >>"));
        if (Object information = thread.getKey("/I"); information.isDictionary()) {
            copy.replaceKey("/I", copied(output, information));
        }
        std::vector<Object> beads;
        for (Object bead = thread.getKey("/F");
             bead.isDictionary() && bead.isIndirect() && seen.insert(bead.getObjGen()).second &&
             seen.size() <= maxBeads;
             bead = bead.getKey("/N")) {
            const auto page = pageIndices.find(bead.getKey("/P").getObjGen());
            if (page == pageIndices.end() || page->second >= pages.size() ||
                !bead.getKey("/R").isRectangle()) {
                continue;
            }
            const QPDFMatrix placement =
                page->second < placements.size() ? placements[page->second] : QPDFMatrix();
            Object outputPage = pages[page->second].getObjectHandle();
            Object copiedBead = output.makeIndirectObject(Object::parse("<< /Type /Bead >>"));
            copiedBead.replaceKey("/T", copy);
            copiedBead.replaceKey("/P", outputPage);
            copiedBead.replaceKey("/R", Object::newArray(placement.transformRectangle(
                                            bead.getKey("/R").getArrayAsRectangle())));
            if (!outputPage.getKey("/B").isArray()) {
                outputPage.replaceKey("/B", Object::newArray());
            }
            outputPage.getKey("/B").appendItem(copiedBead);
            beads.push_back(copiedBead);
        }
        if (beads.empty()) {
            continue;
        }
        for (size_t i = 0; i < beads.size(); ++i) {
            beads[i].replaceKey("/N", beads[(i + 1) % beads.size()]);
            beads[i].replaceKey("/V", beads[(i + beads.size() - 1) % beads.size()]);
        }
        copy.replaceKey("/F", beads.front());
        copies.appendItem(copy);
    }
    if (copies.getArrayNItems() > 0) {
        output.getRoot().replaceKey("/Threads", copies);
    }
}

} // namespace

// QPDF copies indirect objects (and whatever they reach) between files; a direct array or
// dictionary is rebuilt around the copies of what it holds. A page or the page tree named where none
// belongs is left out: QPDF 11.3 cannot copy one on its own (it hands back an empty object, which
// brings the output down when it is freed), and the copy has pages of its own.
Object copied(QPDF& output, Object value) {
    if (value.isIndirect()) {
        return value.isPageObject() || value.isPagesObject() ? Object::newNull()
                                                             : output.copyForeignObject(value);
    }
    if (value.isArray()) {
        Object array = Object::newArray();
        for (auto& item : value.aitems()) {
            array.appendItem(copied(output, item));
        }
        return array;
    }
    if (value.isDictionary()) {
        Object dictionary = Object::newDictionary();
        for (auto& [key, item] : value.ditems()) {
            dictionary.replaceKey(key, copied(output, item));
        }
        return dictionary;
    }
    return Object::parse(value.unparseBinary());
}

bool isSelfContained(QPDFObjectHandle action) {
    constexpr const char* kinds[] = {"/URI", "/GoToR", "/GoToE", "/Launch", "/Named", "/JavaScript"};
    return action.isDictionary() && std::ranges::any_of(kinds, [&](const char* kind) {
               return action.getKey("/S").isNameAndEquals(kind);
           });
}

QPDFObjectHandle selfContainedAction(QPDF& output, QPDFObjectHandle action) {
    if (!isSelfContained(action)) {
        return Object::newNull();
    }
    Object kept = action.shallowCopy();
    kept.removeKey("/Next");
    return copied(output, kept);
}

QPDFObjectHandle selfContainedTriggers(QPDF& output, QPDFObjectHandle triggers) {
    if (!triggers.isDictionary()) {
        return Object::newNull();
    }
    Object kept = Object::newDictionary();
    for (const auto& [trigger, action] : triggers.ditems()) {
        if (Object copy = selfContainedAction(output, action); !copy.isNull()) {
            kept.replaceKey(trigger, copy);
        }
    }
    return kept.getKeys().empty() ? Object::newNull() : kept;
}

void carryOver(const PdfDocument& source, QPDF& output, const std::vector<QPDFMatrix>& placements) {
    if (source.isLocked()) {
        return;
    }
    QStringList failures;
    const auto copy = [&](const char* description, const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& error) {
            failures << QStringLiteral("%1 could not be copied: %2")
                            .arg(QString::fromUtf8(description), QString::fromUtf8(error.what()));
        }
    };
    Object from = source.qpdf().getRoot();
    Object to = output.getRoot();
    const auto pages = QPDFPageDocumentHelper(output).getAllPages();
    for (const Entry& entry : plainEntries) {
        copy(entry.description, [&] {
            if (Object value = from.getKey(entry.key); !value.isNull()) {
                to.replaceKey(entry.key, copied(output, value));
            }
        });
    }
    // The colour conditions the source's device colours were prepared for, unless the user asked
    // for an sRGB intent of ours.
    copy("the output intents", [&] {
        if (Object intents = from.getKey("/OutputIntents"); intents.isArray() && !to.hasKey("/OutputIntents")) {
            to.replaceKey("/OutputIntents", copied(output, intents));
        }
    });
    copy("the document's actions on closing, saving and printing", [&] {
        if (Object triggers = selfContainedTriggers(output, from.getKey("/AA")); !triggers.isNull()) {
            to.replaceKey("/AA", triggers);
        }
    });
    copy("the page labels", [&] {
        if (Object labels = from.getKey("/PageLabels");
            labels.isDictionary() && pages.size() == static_cast<std::size_t>(source.pageCount())) {
            to.replaceKey("/PageLabels", copied(output, labels));
        }
    });
    copy("the page the document opens at", [&] {
        Object action = from.getKey("/OpenAction");
        if (Object kept = selfContainedAction(output, action); !kept.isNull()) {
            to.replaceKey("/OpenAction", kept);
            return;
        }
        if (!action.isArray() && !action.isDictionary()) {
            return;
        }
        Object holder = Object::newDictionary();
        holder.replaceKey(action.isArray() ? "/Dest" : "/A", action);
        if (const auto target = PdfDestinations(source).targetOf(holder);
            target && target->pageIndex < int(pages.size())) {
            const auto index = size_t(target->pageIndex);
            to.replaceKey("/OpenAction", PdfDestinations::destination(
                                             *target, pages[index].getObjectHandle(),
                                             index < placements.size() ? placements[index] : QPDFMatrix()));
        }
    });
    // Of the name trees, the attached files and the scripts that form fields call, and the named
    // destinations rebuilt on the copy's pages; the others name the source's pages and objects.
    Object names = from.getKey("/Names");
    Object trees = Object::newDictionary();
    for (const auto& [key, description] : {std::pair{"/EmbeddedFiles", "the attached files"},
                                           std::pair{"/JavaScript", "the document's scripts"}}) {
        copy(description, [&] {
            if (Object tree = names.isDictionary() ? names.getKey(key) : Object::newNull();
                tree.isDictionary()) {
                trees.replaceKey(key, copied(output, tree));
            }
        });
    }
    copy("the article threads", [&] { copyThreads(source, output, pages, placements); });
    // Other documents and web addresses ending in #nameddest= reach pages by these names. The
    // copy's own links and bookmarks already lead to their pages directly.
    copy("the named destinations", [&] {
        const PdfDestinations destinations(source);
        std::map<std::string, Object> named;
        const auto add = [&](const std::string& name, Object value) {
            Object holder = Object::newDictionary();
            holder.replaceKey("/Dest", value);
            if (const auto target = destinations.targetOf(holder);
                target && target->pageIndex < int(pages.size())) {
                const auto index = size_t(target->pageIndex);
                named.try_emplace(name, PdfDestinations::destination(
                                            *target, pages[index].getObjectHandle(),
                                            index < placements.size() ? placements[index] : QPDFMatrix()));
            }
        };
        if (Object tree = names.isDictionary() ? names.getKey("/Dests") : Object::newNull();
            tree.isDictionary()) {
            for (const auto& [name, value] : QPDFNameTreeObjectHelper(tree, source.qpdf(), false)) {
                add(name, value);
            }
        }
        if (Object dests = from.getKey("/Dests"); dests.isDictionary()) {
            for (const auto& [key, value] : dests.ditems()) {
                add(key.substr(1), value);
            }
        }
        if (!named.empty()) {
            auto tree = QPDFNameTreeObjectHelper::newEmpty(output);
            for (const auto& [name, destination] : named) {
                tree.insert(name, destination);
            }
            trees.replaceKey("/Dests", tree.getObjectHandle());
        }
    });
    if (!trees.getKeys().empty()) {
        to.replaceKey("/Names", trees);
    }
    if (!failures.isEmpty()) {
        throw PlatformError(failures.join(QStringLiteral("; ")));
    }
}

} // namespace quorvane::DocumentCatalog
