#include "ui/MainWindow.h"

const juce::String MainWindow::smTitle ("Velkor QorvanII Firmware Updater");

MainWindow::MainWindow (MainWindowComponent* content, const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);

    // A top-level window takes the keyboard focus itself when it is activated, and the key presses
    // it then gets never reach the content, which listens for the Brisen-mode key. Without it the
    // focus goes on to the content's first button, and every key passes through the content.
    setWantsKeyboardFocus (false);
    setContentNonOwned (content, true);
    setVisible (true);
    centreWithSize (getWidth(), getHeight());
}

MainWindow::~MainWindow() {}

void MainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}
