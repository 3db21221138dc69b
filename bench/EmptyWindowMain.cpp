// The framework's own floor for the idle and start-up figures: a window of the updater's size with
// nothing of ours in it, built from the same JUCE modules and flags.
//
//   qv2-bench-empty-window [--progress-bar]
//
// --progress-bar puts a juce::ProgressBar in it, as the updater's window holds one.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class Content : public juce::Component
{
public:
    explicit Content (bool withProgressBar)
    {
        setSize (500, 452);

        if (withProgressBar)
        {
            mProgressBar = std::make_unique<juce::ProgressBar> (mProgress);
            mProgressBar->setBounds (21, 316, 457, 24);
            addAndMakeVisible (*mProgressBar);
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::lightgrey); }

private:
    double mProgress = 0.0;
    std::unique_ptr<juce::ProgressBar> mProgressBar;
};

class EmptyWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Empty window"; }
    const juce::String getApplicationVersion() override { return "1.0"; }

    void initialise (const juce::String& commandLine) override
    {
        mWindow = std::make_unique<juce::DocumentWindow> (getApplicationName(), juce::Colours::lightgrey, 0);
        mWindow->setUsingNativeTitleBar (true);
        mWindow->setContentOwned (new Content (commandLine.contains ("--progress-bar")), true);
        mWindow->setVisible (true);
    }

    void shutdown() override { mWindow = nullptr; }

private:
    std::unique_ptr<juce::DocumentWindow> mWindow;
};
} // namespace

static juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new EmptyWindowApplication();
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
