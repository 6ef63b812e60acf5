/*
 * Gathers, filters and draws the completions of the script editor. createRows collects the
 * candidates for a token into allInfo, which owns them; rebuildVisibleItems then picks the matches
 * into visibleInfo, the weak list that the list box, the selection and the painting index into.
 * Keys arrive through handleEditorKeyPress, which moves the selection, asks the editor to close
 * the popup with the code to insert, or works out what the token will be after the key and filters
 * again. selectRowInfo ties a row to the info box and to the documentation link.
 */
#include "ui/script_editor/JavascriptCodeEditorAutoCompletePopup.h"

#include "scripting/view/ApiEntryText.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
using Popup = JavascriptCodeEditor::AutoCompletePopup;

namespace
{
// The height given to the constructor is replaced by withHeight, so the argument alone decides the
// size.
juce::Font getCodeFont(float height)
{
    return juce::Font(PlatformFonts::resolveFamilyName("Consolas"), 14.0f, juce::Font::plain).withHeight(height);
}
} // namespace

Popup::AutoCompletePopup(int height, JavascriptCodeEditor* e, ApiProviderBase::Holder* holder, const juce::String& token)
    : ApiComponentBase(holder), fontHeight(height), editor(e)
{
    listbox.setModel(this);
    // The same fontHeight + 4 enters the popup height in rebuildVisibleItems, so the two have to
    // change together.
    listbox.setRowHeight(juce::jmax(1, fontHeight + 4));
    listbox.getViewport()->setSingleStepSizes(20, listbox.getRowHeight());
    listbox.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listbox.getViewport()->setScrollBarThickness(8);
    listbox.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, juce::Colours::black.withAlpha(0.6f));
    listbox.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colours::black.withAlpha(0.4f));
    addAndMakeVisible(listbox);
    addAndMakeVisible(infoBox);

    // A ListBox asks for the focus by default; refusing it on all three keeps a click on a row
    // from taking the focus off the editor.
    setWantsKeyboardFocus(false);
    listbox.setWantsKeyboardFocus(false);
    infoBox.setWantsKeyboardFocus(false);

    // Comes last because it ends in updateContent and setSize, which need the model, the row
    // height and both children in place.
    createRows(token);
}

Popup::~AutoCompletePopup()
{
    // The list box is a member and is destroyed after this body, so it is detached before the
    // model it points to goes away.
    listbox.setModel(nullptr);
}

//==============================================================================
void Popup::createRows(const juce::String& token)
{
    // Dropping the rows turns the weak references in visibleInfo and in the info box to null, so
    // until rebuildVisibleItems has run, getVisibleRow can return null for an index within range.
    allInfo.clear();

    auto* holder = getHolder();
    auto* provider = getProviderBase();
    const auto apiTree = holder != nullptr ? holder->getApiTree() : juce::ValueTree();
    const auto templateClass = editor != nullptr ? editor->findTemplateClass(token) : juce::String();

    if (editor != nullptr)
    {
        // Templates are added whatever the token is; the name filter at the end sorts out those
        // that don't match.
        for (const auto& t : editor->autocompleteTemplates)
        {
            RowInfo::Ptr row = new RowInfo();
            row->codeToInsert = row->name = t.expression;
            // juce::Identifier asserts on an empty string in its String constructor, so a template
            // without a class gets the default, null identifier.
            row->classId = t.classId.isNotEmpty() ? juce::Identifier(t.classId) : juce::Identifier();
            row->value = t.classId;
            row->category = "Template";
            allInfo.add(row);
        }
    }

    if (holder != nullptr && provider != nullptr)
    {
        // The script thread replaces the debug list under this lock while it recompiles; the
        // popup then offers what needs no debug list.
        const juce::ScopedTryReadLock sl(holder->getDebugLock());
        // The lock is tried, not waited for, and stays held to the end of this block, so the reads
        // of the provider's entries and objects below are covered by it.
        const bool listReadable = sl.isLocked() && !holder->isRebuildingDebugList();

        // "Eng" collects from everywhere, whereas "Engine." or a token that a template maps to a
        // class collects from that one object or class. With no readable list the second kind is
        // left with the templates.
        if (!token.containsChar('.') && templateClass.isEmpty())
        {
            if (listReadable)
                for (int i = 0; i < provider->getNumDebugEntries(); ++i)
                    addRowFromDebugInformation(provider->getDebugEntry(i).get(), 0);

            addRowsForAllClasses(apiTree, token, listReadable);
        }
        else if (listReadable)
            addRowsForToken(apiTree, token, templateClass);
    }

    // Runs without a holder too, so the visible list and the popup size follow the new rows in
    // every case.
    rebuildVisibleItems(token);
}

void Popup::addRowFromDebugInformation(DebugInformationBase* info, int depth)
{
    if (info == nullptr)
        return;

    // Returning before the row is made hides the whole branch, since the children are reached only
    // from here.
    if (auto* o = info->getObject(); o != nullptr && o->isHiddenFromAutocomplete())
        return;

    RowInfo::Ptr row = new RowInfo();
    row->category = info->getCategory();
    row->type = info->getTypeNumber();
    row->description = info->getDescription();
    row->name = info->getNameText();
    row->typeName = info->getDataTypeText();
    row->value = info->getValueText();
    row->codeToInsert = info->getInsertText();
    // The row is added before its children, so a parent precedes them. isOfferedForAutocomplete
    // decides only whether the walk goes deeper. Starting from depth 0, entries at depth 10 still
    // get a row but their children are not followed.
    allInfo.add(row);

    // Entries can lead back to their own ancestors; the depth bounds such a walk.
    if (info->isOfferedForAutocomplete() && depth < 10)
        for (int i = 0; i < info->getNumChildren(); ++i)
            addRowFromDebugInformation(info->getChild(i).get(), depth + 1);
}

void Popup::addRowsForAllClasses(const juce::ValueTree& apiTree, const juce::String& token, bool withObjects)
{
    // Without a readable list the provider stays null, so no object is looked up and every class
    // falls through to its plain API rows.
    auto* provider = withObjects ? getProviderBase() : nullptr;

    for (const auto& c : apiTree)
    {
        const auto className = c.getType().toString();

        // An object of the class lists the class's documented methods itself (with the whole
        // tree), so the class rows would repeat them.
        if (auto* object = provider != nullptr ? provider->findDebugObject(className) : nullptr)
        {
            addRowsFromObject(object, className, apiTree);
            continue;
        }

        addRowsFromApiClass(c, token, false, token);
    }
}

void Popup::addRowsForToken(const juce::ValueTree& apiTree, const juce::String& token, const juce::String& templateClass)
{
    // Cuts at the last dot, so "a.b.c" looks up "a.b". A token without a dot gets here through a
    // template class and is looked up whole.
    const auto prefix = token.containsChar('.') ? token.upToLastOccurrenceOf(".", false, false) : token;

    if (auto* provider = getProviderBase())
    {
        // A live object wins over the template and the API class of the same name, because it also
        // knows its own constants and undocumented functions.
        if (auto* object = provider->findDebugObject(prefix))
        {
            addRowsFromObject(object, prefix, apiTree);
            return;
        }
    }

    if (templateClass.isNotEmpty())
    {
        addRowsFromApiClass(apiTree.getChildWithName(templateClass), token, true, token);
        return;
    }

    const auto classTree = apiTree.getChildWithName(prefix);

    // For "Engine.getS" the prefix is "Engine" and the search text "getS", so only methods whose
    // names contain "getS" become rows.
    if (classTree.isValid())
        addRowsFromApiClass(classTree, token.fromFirstOccurrenceOf(prefix + ".", false, false), false, token);
}

void Popup::addRowsFromApiClass(const juce::ValueTree& classTree, const juce::String& search, bool useTemplate,
                                const juce::String& token)
{
    if (!classTree.isValid())
        return;

    const auto className = classTree.getType().toString();

    for (const auto& m : classTree)
    {
        const auto name = m.getProperty("name").toString();

        // An empty search passes every method, otherwise the case has to match here. With
        // useTemplate the search text is the whole token, which no method name is expected to
        // contain, so the test is bypassed.
        if (!(search.isEmpty() || name.contains(search) || useTemplate))
            continue;

        RowInfo::Ptr row = new RowInfo();
        row->classId = classTree.getType();
        row->description = ApiEntryText::createTooltip(m, juce::Colours::black);
        row->codeToInsert = ApiEntryText::createInsertionCode(m, className);

        if (useTemplate && editor != nullptr)
        {
            juce::String templatePrefix;

            // The first template whose expression begins the token wins, so the order of
            // autocompleteTemplates matters when one expression begins another.
            for (const auto& t : editor->autocompleteTemplates)
            {
                if (token.startsWith(t.expression))
                {
                    templatePrefix = t.expression;
                    break;
                }
            }

            // Swaps the class name for the template's expression: with class "Foo" and expression
            // "x", an insertion code of "Foo.bar()" becomes "x.bar()".
            row->codeToInsert = templatePrefix + row->codeToInsert.fromFirstOccurrenceOf(className, false, false);
        }

        // Has to follow the swap above: the filter compares the typed token with the name, and
        // "x." finds "x.bar()" but not "Foo.bar()".
        row->name = row->codeToInsert;
        row->type = apiMethodType;
        allInfo.add(row);
    }
}

void Popup::addRowsFromObject(DebugableObjectBase* object, const juce::String& objectName, const juce::ValueTree& tree)
{
    // The object's own name finds its documentation in the tree, while objectName, the text it was
    // looked up by, goes into the inserted function calls. The two can differ.
    const auto objectId = object->getObjectName();
    const auto classTree = tree.getChildWithName(objectId);

    juce::Array<juce::Identifier> functions, constants;
    object->collectFunctionNames(functions);
    object->collectPropertyNames(constants);

    auto addRow = [this, &objectId](RowInfo::Ptr row)
    {
        // selectRowInfo builds the help link from this id, so it has to be the documented class
        // and not the name typed.
        row->classId = objectId;
        allInfo.add(row);
    };

    for (const auto& m : classTree)
    {
        // The dash stands in for a missing name because an Identifier must not be built from an
        // empty string.
        const juce::Identifier name(m.getProperty("name").toString().isEmpty() ? juce::String("-") : m.getProperty("name").toString());

        if (!functions.contains(name))
            continue;

        RowInfo::Ptr row = new RowInfo();
        row->description = ApiEntryText::createTooltip(m, juce::Colours::black);
        row->codeToInsert = row->name = ApiEntryText::createInsertionCode(m, objectName);
        row->type = (int) m.getProperty("typenumber", apiMethodType);
        row->category = object->getCategory();
        addRow(row);
        // What is left in the array afterwards are the functions without documentation, which the
        // next loop adds. A second tree entry with the same name is skipped too, as the name is no
        // longer found.
        functions.removeAllInstancesOf(name);
    }

    for (const auto& f : functions)
    {
        RowInfo::Ptr row = new RowInfo();
        // Nothing is known of the parameters here, so the call gets empty brackets, and with no
        // description the info box falls back to type and value.
        row->codeToInsert = row->name = objectName + "." + f.toString() + "()";
        row->type = apiMethodType;
        row->category = object->getCategory();
        addRow(row);
    }

    int valueIndex = 0;

    for (const auto& c : constants)
    {
        RowInfo::Ptr row = new RowInfo();

        // The unique_ptr takes ownership of the returned entry and deletes it after this if
        // statement, so the row keeps its own strings and no pointer to the entry.
        if (std::unique_ptr<DebugInformationBase> info { object->getChildByName(c) })
        {
            row->name = info->getNameText();
            row->codeToInsert = info->getInsertText();
            row->description = info->getDescription();
            row->type = info->getTypeNumber();
            row->typeName = info->getTypeText();
            row->value = info->getValueText();
            row->category = info->getCategory();
        }
        else
        {
            const auto v = object->getPropertyValue(valueIndex++);
            row->name = row->codeToInsert = objectId.toString() + "." + c.toString();
            row->category = object->getCategory();
            row->typeName = v.isString() ? "String" : (v.isDouble() ? "double" : (v.isInt() || v.isInt64() ? "int" : (v.isBool() ? "bool" : "var")));
            row->value = v.toString();
        }

        addRow(row);
    }
}

//==============================================================================
void Popup::rebuildVisibleItems(const juce::String& text)
{
    // handleEditorKeyPress compares the next token with this one to see whether a dot came or
    // went.
    currentInput = text;
    visibleInfo.clear();

    for (auto* row : allInfo)
        if (text.isEmpty() || row->name.containsIgnoreCase(text))
            visibleInfo.add(row);

    listbox.updateContent();

    // With fontHeight 14, five rows give 18 * 5 + 42 + 6 = 138 pixels. From nine rows on the 200
    // limit applies, the popup stays 206 high and the list scrolls.
    const auto h = juce::jmin(200, (fontHeight + 4) * visibleInfo.size() + 3 * fontHeight) + 6;
    setSize(popupWidth, h);
}

juce::StringArray Popup::getVisibleNames() const
{
    juce::StringArray names;

    for (const auto& r : visibleInfo)
        if (auto* row = r.get())
            names.add(row->name);

    return names;
}

Popup::RowInfo* Popup::getVisibleRow(int index) const
{
    // The range check also covers -1, the index while nothing is selected. Callers have to test
    // for null, as a row in range may be gone as well.
    return juce::isPositiveAndBelow(index, visibleInfo.size()) ? visibleInfo.getReference(index).get() : nullptr;
}

void Popup::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The constants match rebuildVisibleItems: at fontHeight 14 and height 138 the list gets 138 -
    // 42 - 6 = 90 pixels, exactly five rows of 18.
    infoBox.setBounds(3, 3, w - 6, 3 * fontHeight - 6);
    listbox.setBounds(3, 3 * fontHeight + 3, w - 6, h - 3 * fontHeight - 6);
}

void Popup::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xffbbbbbb));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 3.0f);
}

std::unique_ptr<juce::ComponentTraverser> Popup::createKeyboardFocusTraverser()
{
    return std::make_unique<AllToTheEditorTraverser>(editor.getComponent());
}

void Popup::selectRowInfo(int index)
{
    // Repaints the old row while its index is still known; the new one follows below.
    listbox.repaintRow(currentlySelectedBox);
    currentlySelectedBox = index;

    auto* row = getVisibleRow(index);

    if (row == nullptr)
        return;

    // "Engine.getGain(x)" yields "getGain". A name without a dot yields no method, and the link
    // then leads to the class alone.
    const auto method = row->name.containsChar('.')
                            ? row->name.fromFirstOccurrenceOf(".", false, false).upToFirstOccurrenceOf("(", false, false)
                            : juce::String();

    auto urlForm = [](const juce::String& s) { return s.startsWith("http") ? s : MarkdownLinkRecord::normaliseName(s); };

    const auto text = "scripting/scripting-api/" + urlForm(row->classId.toString()) + "#" + urlForm(method) + "/";
    link = MarkdownLinkRecord(juce::File(), text);

    listbox.selectRow(index);
    listbox.repaintRow(index);
    infoBox.setInfo(row);
}

bool Popup::handleEditorKeyPress(const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto m = key.getModifiers();
    const bool plain = !(m.isShiftDown() || m.isCtrlDown() || m.isAltDown());

    if (plain && code == juce::KeyPress::upKey)
    {
        // From -1, nothing selected, either arrow lands on row 0 of a filled list; at the ends the
        // selection stays put instead of wrapping round.
        selectRowInfo(juce::jmax(0, currentlySelectedBox - 1));
        return true;
    }

    if (plain && code == juce::KeyPress::downKey)
    {
        selectRowInfo(juce::jmin(currentlySelectedBox + 1, getNumRows() - 1));
        return true;
    }

    if (plain && code == juce::KeyPress::returnKey)
    {
        // With nothing selected the popup closes without code and the key is reported as unused,
        // so the editor can still handle Return itself. The result and the code are taken before
        // the close.
        const bool consumed = currentlySelectedBox >= 0;
        auto* row = getVisibleRow(currentlySelectedBox);
        const auto code2 = row != nullptr ? row->codeToInsert : juce::String();

        // Closing deletes this popup later; nothing here is touched afterwards.
        if (auto* e = editor.getComponent())
            e->closeAutoCompletePopup(code2);

        return consumed;
    }

    const auto c = key.getTextCharacter();

    // These end the token, so the popup closes, yet false lets the editor still receive the
    // character. The semicolon and bracket are tested as text, outside the plain check, because
    // many keyboard layouts need Shift for them.
    if ((plain && (code == juce::KeyPress::spaceKey || code == juce::KeyPress::tabKey)) || c == ';' || c == '(')
    {
        if (auto* e = editor.getComponent())
            e->closeAutoCompletePopup({});

        return false;
    }

    if (editor == nullptr)
        return false;

    const auto range = editor->getCurrentTokenRange();
    auto& doc = editor->getDocument();
    auto text = doc.getTextBetween(juce::CodeDocument::Position(doc, range.getStart()), juce::CodeDocument::Position(doc, range.getEnd()));

    // The editor has not handled the key yet, so the document still holds the old token and the
    // change is applied to a copy: "Engin" plus "e" filters by "Engine", and Backspace filters by
    // "Engi". Keys without a character leave the text as it is.
    if (plain && code == juce::KeyPress::backspaceKey)
        text = text.dropLastCharacters(1);
    else if (c != 0)
        text << juce::String::charToString(c);

    // Going from "Engine" to "Engine." needs other candidates, so they are collected anew; from
    // "Engine." to "Engine.g" the present ones are only narrowed.
    if (currentInput.containsChar('.') != text.containsChar('.'))
        createRows(text);
    else
        rebuildVisibleItems(text);

    return false;
}

void Popup::listBoxItemDoubleClicked(int row, const juce::MouseEvent&)
{
    if (auto* r = getVisibleRow(row))
        if (auto* e = editor.getComponent())
            e->closeAutoCompletePopup(r->codeToInsert);
}

void Popup::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    auto* info = getVisibleRow(row);

    // A ListBox may ask to paint rows beyond the last one, so a missing row is normal here.
    if (info == nullptr)
        return;

    g.fillAll(selected ? juce::Colour(0xff333333) : juce::Colours::transparentBlack);

    if (width > 0)
    {
        g.setColour(juce::Colours::black.withAlpha(0.1f));
        g.fillRect(0, 0, width, 1);

        if (selected)
        {
            g.setColour(juce::Colours::white.withAlpha(0.1f));
            g.fillRect(0, 0, width, 1);
            g.setColour(juce::Colours::black.withAlpha(0.1f));
            g.fillRect(0, height - 1, width, 1);
        }
    }

    juce::Colour badge = juce::Colours::transparentBlack;
    char letter = 'U';

    // Without a provider the badge stays transparent. Rows show the colour alone; the info box
    // draws the letter too.
    if (auto* provider = getProviderBase())
        provider->getColourAndLetter(info->type, badge, letter);

    g.setColour(badge);
    g.fillRoundedRectangle(1.0f, 1.0f, (float) (height - 2), (float) (height - 2), 4.0f);

    const auto nameFont = getCodeFont((float) fontHeight);
    g.setFont(nameFont);
    g.setColour(selected ? juce::Colours::white : juce::Colours::black.withAlpha(0.7f));
    g.drawText(info->name, height + 2, 1, width - height - 4, height - 2, juce::Justification::centredLeft, true);

    const auto nameWidth = (int) nameFont.getStringWidthFloat(info->name);

    // At popup width 456 the category is drawn only for names narrower than 396 pixels, which
    // leaves it more than 50.
    if (info->category.isNotEmpty() && getWidth() - (nameWidth + 10) > 50)
    {
        g.setFont(BuiltInTypefaces::sansRegular.withHeight(13.0f));
        g.setColour((selected ? juce::Colours::white : juce::Colours::black).withAlpha(0.5f));
        g.drawText(info->category, height + nameWidth + 10, 1, width - height - 4, height - 2, juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void Popup::InfoBox::setInfo(RowInfo* row)
{
    // Held weakly, because createRows can delete the row while it is shown. The text below is a
    // copy and stays readable; only the badge disappears.
    info = row;

    if (row == nullptr)
        return;

    if (row->description.getNumAttributes() > 0)
        text = row->description;
    else
    {
        const auto bold = BuiltInTypefaces::sansBold.withHeight(14.0f);
        // Cleared first, since append would otherwise add to the text of the row shown before.
        text = {};
        text.setJustification(juce::Justification::centredLeft);
        text.append("Type: ", bold, juce::Colours::black);
        text.append(row->typeName, getCodeFont(14.0f), juce::Colours::black);
        text.append(" Value: ", bold, juce::Colours::black);
        text.append(row->value, getCodeFont(14.0f), juce::Colours::black);
    }

    repaint();
}

void Popup::InfoBox::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.2f));

    if (auto* row = info.get())
    {
        juce::Colour c = juce::Colours::white;
        char letter = 'U';

        if (auto* api = findParentComponentOfClass<AutoCompletePopup>())
            if (auto* provider = api->getProviderBase())
                provider->getColourAndLetter(row->type, c, letter);

        const juce::Rectangle<float> badge(5.0f, (float) (getHeight() / 2 - 12), 24.0f, 24.0f);
        g.setColour(c);
        g.fillRoundedRectangle(badge, 5.0f);
        g.setColour(juce::Colours::black.withAlpha(0.4f));
        g.drawRoundedRectangle(badge, 5.0f, 1.0f);
        g.setColour(juce::Colours::white);
        g.setFont(BuiltInTypefaces::sansBold.withHeight(14.0f));
        // The step through uint8 keeps a char above 127 from being sign-extended into a huge code
        // point where char is signed.
        g.drawText(juce::String::charToString((juce::juce_wchar) (juce::uint8) letter), badge, juce::Justification::centred);
    }

    // The badge ends at x 29, so text from 37 on leaves a gap of 8 pixels.
    text.draw(g, juce::Rectangle<int>(37, 2, getWidth() - 37, getHeight() - 4).toFloat());
}
} // namespace mivo
