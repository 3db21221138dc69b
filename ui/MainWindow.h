#pragma once

#include "ui/MainWindowComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's one window: the main component at its own size, centred, close button only. */
class MainWindow : public juce::DocumentWindow
{
public:
    static const juce::String smTitle;

    /** Shows content (not owned; it must outlive the window) under the given title. */
    explicit MainWindow (MainWindowComponent* content, const juce::String& title = smTitle);
    ~MainWindow() override;

    /** Hands the click to the application's quit request, which decides. */
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
