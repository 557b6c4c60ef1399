"""The live session, Quadrill_Strategy, on scripted and simulated tables, and the settings
file hand-off."""
