"""Stand-in for pyautogui, which needs a screen: only size()."""

screen = (1920, 1080)


def size():
    return screen
