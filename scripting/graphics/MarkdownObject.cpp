/*
 * Lets scripts fill a markdown parser that sits inside a draw action, and supplies that parser
 * with images described by script data. Each script call goes through a small lambda to a method
 * that changes the action's parser or area under the action's lock. Image data is turned into a
 * list of entries when the provider is built, either paths drawn on demand or images loaded
 * through a replaceable loader. An image request goes through the entries, which match it by url
 * and then scale their result to the requested width.
 */
#include "scripting/graphics/MarkdownObject.h"

#include "controller/MainController.h"
#include "modules/core/Processor.h"
#include "pools/PoolCollection.h"
#include "scripting/api/ScriptValueConverters.h"
#include "scripting/content/ContentHelpers.h"
#include "scripting/graphics/PathObject.h"

namespace mivo::ScriptingObjects
{
using Provider = MarkdownObject::ScriptedImageProvider;

namespace
{
juce::var markdownDone()
{
    return juce::var::undefined();
}

// The cast is unchecked; it holds because the constructor registers these lambdas on the
// MarkdownObject itself.
MarkdownObject& markdownOf(ApiClass* a)
{
    return *static_cast<MarkdownObject*>(a);
}

// Gives a void var for anything that is not an object, so callers read an empty string or take
// their default instead of failing.
juce::var propertyOf(const juce::var& element, const char* key)
{
    if (auto* o = element.getDynamicObject())
        return o->getProperty(key);

    return {};
}

// Each lookup may yield null, and any gap in the chain ends in an invalid image.
juce::Image loadFromProductPool(ScriptEngineOwner* owner, const juce::String& reference)
{
    auto* p = dynamic_cast<Processor*>(owner);
    auto* collection = p != nullptr ? p->getMainController()->getProductPoolCollection() : nullptr;
    auto* pool = collection != nullptr ? collection->getImagePool() : nullptr;

    if (pool == nullptr)
        return {};

    auto entry = pool->loadFromReference(pool->createReference(reference, SubDirectoryType::Images), CacheStrong);
    return entry && entry.getData() != nullptr ? *entry.getData() : juce::Image();
}
} // namespace

// Held in a replaceable function so that the source of images can be swapped; it may also be
// empty, which ImageEntry checks before calling.
std::function<juce::Image(ScriptEngineOwner*, const juce::String&)> Provider::poolImageLoader = loadFromProductPool;

//==============================================================================
Provider::Entry::Entry(const juce::var& element)
{
    const auto url = propertyOf(element, "URL").toString();

    if (url.isNotEmpty())
    {
        // Every entry answers as an image link, whatever its url's extension.
        link = MarkdownLinkRecord(juce::File(), MarkdownLinkRecord::getSanitizedUrl(url));
        link.setType(MarkdownLinkRecord::BitmapImage);
    }
}

juce::Image Provider::Entry::getImage(const MarkdownLinkRecord& requested, float width)
{
    // Both links are written out in the same UrlOnly form before they are compared.
    if (link.getType() == MarkdownLinkRecord::Invalid
        || requested.toString(MarkdownLinkRecord::UrlOnly) != link.toString(MarkdownLinkRecord::UrlOnly))
        return {};

    requested.applySizeToWidth(width);

    // Infinity and NaN must be rejected before the cast to int, which is undefined for them. A
    // width of 0.5 truncates to 0 and gives no image either.
    if (! std::isfinite(width) || (int) width <= 0)
        return {};

    auto img = createImage(width);
    const int w = (int) width;

    // Images are only scaled down here; one narrower than the request is returned at its own size.
    if (img.isValid() && img.getWidth() >= w)
    {
        // Keeps the aspect ratio: a 400 x 200 image at width 100 gives 200 / (400 / 100) = 50, so
        // 100 x 50. The minimum of 10 below applies to each side separately, so very small results
        // lose that ratio.
        const int h = (int) ((float) img.getHeight() / ((float) img.getWidth() / width));
        return img.rescaled(juce::jmax(10, w), juce::jmax(10, h));
    }

    return img;
}

Provider::PathEntry::PathEntry(const juce::var& element) : Entry(element)
{
    PathObject loaded(nullptr);
    loaded.loadFromData(propertyOf(element, "Data"));
    path = loaded.path;
    // With non-zero winding, overlapping parts that run in the same direction stay filled instead
    // of cutting holes.
    path.setUsingNonZeroWinding(true);

    // A missing colour reads as void and becomes opaque mid grey.
    const auto c = propertyOf(element, "Colour");
    colour = c.isVoid() ? juce::Colour(0xff888888) : juce::Colour(ContentHelpers::colourFromVar(c));
}

juce::Image Provider::PathEntry::createImage(float width)
{
    const int w = (int) width;
    juce::Image img(juce::Image::ARGB, w, w, true);

    // A path without width or height cannot be scaled to fit, so the square image stays fully
    // transparent.
    if (! path.isEmpty() && ! path.getBounds().isEmpty())
    {
        // Proportions are kept: a 200 x 100 path at width 50 becomes 50 x 25, centred with 12.5
        // above and below. The fitted shape replaces the stored path, so the next call starts from
        // it.
        path.applyTransform(path.getTransformToScaleToFit(0.0f, 0.0f, width, width, true, juce::Justification::centred));
        juce::Graphics g(img);
        g.setColour(colour);
        g.fillPath(path);
    }

    return img;
}

Provider::ImageEntry::ImageEntry(ScriptEngineOwner* owner, const juce::var& element) : Entry(element)
{
    const auto reference = propertyOf(element, "Reference").toString();

    if (reference.isNotEmpty() && poolImageLoader)
        image = poolImageLoader(owner, reference);
}

//==============================================================================
Provider::ScriptedImageProvider(ScriptEngineOwner* o, MarkdownParser* parser, const juce::var& data)
    : ImageProvider(parser), owner(o), providerData(data)
{
    // Data that is not an array leaves the provider without entries.
    if (auto* a = data.getArray())
    {
        for (const auto& element : *a)
        {
            // Only the exact string "Path" selects a path; every other or missing type becomes an
            // image entry.
            if (propertyOf(element, "Type").toString() == "Path")
                entries.add(new PathEntry(element));
            else
                entries.add(new ImageEntry(owner, element));
        }
    }
}

juce::Image Provider::getImage(const MarkdownLinkRecord& link, float width)
{
    return MarkdownParser::firstValidImage(entries, link, width);
}

MarkdownParser::ImageProvider* Provider::clone(MarkdownParser* newParser) const
{
    // The copy builds its own entries from the kept data, so pool images are requested again
    // through the loader.
    return new ScriptedImageProvider(owner, newParser, providerData);
}

//==============================================================================
MarkdownObject::MarkdownObject(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0), action(new DrawActions::MarkdownAction())
{
    using V = juce::var;
    addFunction1("setText", [](ApiClass* a, V t) { markdownOf(a).setText(t.toString()); return markdownDone(); });
    addFunction1("setStyleData", [](ApiClass* a, V s) { markdownOf(a).setStyleData(s); return markdownDone(); });
    addFunction1("setTextBounds", [](ApiClass* a, V r) { return V(markdownOf(a).setTextBounds(r)); });
    addFunction0("getStyleData", [](ApiClass* a) { return markdownOf(a).getStyleData(); });
    addFunction1("setImageProvider", [](ApiClass* a, V d) { markdownOf(a).setImageProvider(d); return markdownDone(); });
}

void MarkdownObject::setText(const juce::String& markdownText)
{
    const juce::ScopedLock sl(action->lock);
    action->getParser().setText(markdownText);
}

void MarkdownObject::setStyleData(const juce::var& styleData)
{
    MarkdownStyleData style;

    {
        const juce::ScopedLock sl(action->lock);
        style = action->getParser().getStyleData();
    }

    // Without an owner or script processor there is no controller, and the lambda below creates
    // fonts by name instead.
    auto* mc = ownerAsProcessor != nullptr && getScriptProcessor() != nullptr ? ownerAsProcessor->getMainController() : nullptr;

    // Runs between the two locked sections, so the action's lock is not held while fonts are
    // looked up.
    style.readFromObject(styleData, [mc, &style](const juce::String& name) {
        if (mc != nullptr)
            return mc->getFontByName(name, 14.0f);

        return name == style.font.getTypefaceName() ? style.font : juce::Font(name, 14.0f, juce::Font::plain);
    });

    const juce::ScopedLock sl(action->lock);
    action->getParser().setStyleData(style);
}

float MarkdownObject::setTextBounds(const juce::var& area)
{
    const auto r = ScriptValueHelpers::varToRectangle(area);
    const juce::ScopedLock sl(action->lock);
    // Stores the area for the action and measures the text within the same lock, so the returned
    // height belongs to this width and the current text.
    action->area = r;
    return action->getHeightForWidth(r.getWidth());
}

juce::var MarkdownObject::getStyleData() const
{
    const juce::ScopedLock sl(action->lock);
    return action->getParser().getStyleData().writeToObject();
}

void MarkdownObject::setImageProvider(const juce::var& data)
{
    // Pool images are loaded before the lock is taken.
    auto* provider = new ScriptedImageProvider(getScriptProcessor(), &action->getParser(), data);

    const juce::ScopedLock sl(action->lock);
    action->getParser().clearResolvers();
    action->getParser().setImageProvider(provider);

    // Image heights were laid out with the old providers.
    if (action->getParser().getCurrentText().isNotEmpty())
        action->getParser().setText(action->getParser().getCurrentText());
}
} // namespace mivo::ScriptingObjects
