#include "ui/MainWindow.h"

const juce::String MainWindow::smTitle ("Velkor QorvanII Firmware Updater");

MainWindow::MainWindow (MainWindowComponent* content, const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar (true);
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
