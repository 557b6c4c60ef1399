"""The registration as the host's user sees it: a host-like page in headless
Chromium before and after `import Add_strategy_Quadrill`.

The page has the strategy dropdown with the Stellwood option and a
scripts.js that reads the selected value. After the import the dropdown
shows Quadrill directly after Stellwood; it can be selected, the page's
script gets its value, and the rest of the page is what it was. The same
for a page with CR LF line ends, and for the page once the block-removal
function has taken the option out again.

Debian's chromium and chromium-driver drive it (`make check` installs them);
without them the test is skipped and says so.
"""

import os
import shutil

import pytest

from installer_support import ANCHOR, run_python

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
webdriver = pytest.importorskip("selenium.webdriver", reason="selenium is not installed")
if not (CHROMIUM and DRIVER):
    pytest.skip("no headless Chromium here (Debian's chromium and chromium-driver; "
                "`make check` installs them)", allow_module_level=True)

from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

PAGE = f"""<!DOCTYPE html>
<html>
<head>
    <meta charset="utf-8">
    <title>Roulette assistant</title>
</head>
<body>
    <div class="settings">
        <label for="strategy">Strategy</label>
        <select id="strategy" name="strategy">
            <option value="Martingale">Martingale</option>
            {ANCHOR}
            <option value="Fibonacci">Fibonacci</option>
        </select>
        <button id="start" type="button" onclick="startStrategy()">Start</button>
        <p id="chosen"></p>
    </div>
    <script src="scripts.js"></script>
</body>
</html>
"""

SCRIPT = """function startStrategy() {
    var value = document.getElementById("strategy").value;
    document.getElementById("chosen").textContent = value;
    return value;
}
"""

# The page as the DOM holds it, without the Quadrill option and with every
# run of white space as one space: what must be unchanged.
REST_OF_PAGE = """
    var copy = document.documentElement.cloneNode(true);
    copy.querySelectorAll('option[value="Quadrill"]').forEach(o => o.remove());
    return copy.outerHTML.replace(/\\s+/g, " ");
"""


@pytest.fixture(scope="module")
def browser():
    # The browser runs without what the sanitizer pass preloads into Python.
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONMALLOC")}
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--allow-file-access-from-files"):
        options.add_argument(arg)
    service = webdriver.ChromeService(executable_path=DRIVER, env=env)
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(30)
    yield driver
    driver.quit()


@pytest.fixture
def bundle(tmp_path):
    """The host's page folder: index.html (LF or CR LF ends) and scripts.js."""
    def make(newline="\n"):
        (tmp_path / "index.html").write_bytes(PAGE.replace("\n", newline).encode())
        (tmp_path / "scripts.js").write_text(SCRIPT)
        return tmp_path
    return make


def install(folder, after=""):
    """`import Add_strategy_Quadrill` in a fresh interpreter of the bundle."""
    done = run_python(f"""
        import sys
        sys._MEIPASS = {str(folder)!r}
        import Add_strategy_Quadrill
        {after}
    """, cwd=folder)
    assert done.returncode == 0 and done.stdout == "", done.stdout + done.stderr


def seen(driver, folder):
    driver.get((folder / "index.html").as_uri())
    options = driver.find_elements(By.CSS_SELECTOR, "#strategy option")
    return ([(o.get_attribute("value"), o.text) for o in options],
            driver.execute_script(REST_OF_PAGE))


def choose(driver, value):
    """Selects `value` as a user would and returns what the page's script got."""
    Select(driver.find_element(By.ID, "strategy")).select_by_value(value)
    driver.find_element(By.ID, "start").click()
    return driver.find_element(By.ID, "chosen").text, driver.execute_script(
        "return startStrategy();")


@pytest.mark.parametrize("newline", ["\n", "\r\n"], ids=["LF", "CRLF"])
def test_the_dropdown_shows_quadrill_after_stellwood(browser, bundle, newline):
    folder = bundle(newline)
    options_before, page_before = seen(browser, folder)
    assert ("Stellwood", "Stellwood") in options_before
    assert choose(browser, "Stellwood") == ("Stellwood", "Stellwood")

    install(folder)
    options, page = seen(browser, folder)
    stellwood = options.index(("Stellwood", "Stellwood"))
    assert options == (options_before[:stellwood + 1] + [("Quadrill", "Quadrill")]
                       + options_before[stellwood + 1:])
    option = browser.find_element(By.CSS_SELECTOR, '#strategy option[value="Quadrill"]')
    assert option.is_enabled() and option.is_displayed()
    assert choose(browser, "Quadrill") == ("Quadrill", "Quadrill")
    assert page == page_before


def test_the_block_removal_takes_the_option_out_again(browser, bundle):
    folder = bundle()
    options_before, page_before = seen(browser, folder)
    install(folder, after="Add_strategy_Quadrill.delete_blocks_from_html_file("
                          "Add_strategy_Quadrill.file_path_html, ['<option value=\"Quadrill\">'])")
    assert seen(browser, folder) == (options_before, page_before)
    assert choose(browser, "Stellwood") == ("Stellwood", "Stellwood")
