"""The files of a played session, from what the host stand-ins received.

    spins.csv      one row per spin the session read: spin, number, level (of
                   the bet on that spin, in the mode's progression: 1 for a
                   progression's first bet, one more after every lost spin),
                   stake (of that bet), balance (the table ledger's, after the spin)
    record.csv     the nine items handed to save_data, with their names (the
                   result "recording" where the recording ended the session)
    balances.csv   the balance after each spin the session read, numbered as in
                   spins.csv
    report.eml     the report that send_email received, as a MIME message with
                   the balance chart attached (written only, never sent)
    balance.svg, balance.png   the chart

All of them are formed in memory first and written as one set (outputs.py).
"""

import csv
import io
from datetime import datetime
from email.message import EmailMessage
from email.utils import format_datetime, make_msgid

from .errors import ToolError
from .outcome import limits, money_text, result

from ._hosts.spinwright_table import cents_text as cents

RECORD_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
                 "balance", "result", "duration")


def csv_bytes(header, rows):
    """A CSV file's bytes: the header row, then the rows."""
    text = io.StringIO(newline="")
    out = csv.writer(text)
    out.writerow(header)
    out.writerows(rows)
    return text.getvalue().encode()


def spins_csv(session):
    return csv_bytes(("spin", "number", "level", "stake", "balance"),
                ((k, spin.number, level, cents(spin.staked), cents(balance))
                 for k, (spin, level, balance) in enumerate(
                     zip(session.played(), session.levels, session.balances_cents), 1)))


def record_csv(record):
    return csv_bytes(RECORD_FIELDS, [record])


def balances_csv(session):
    """The balance after every spin the session read, one row a spin with
    the spin numbers of spins.csv (the lists the host hands save_balance
    skip a spin or repeat the last balance under a new number)."""
    return csv_bytes(("spin", "balance"),
                     ((k, cents(balance)) for k, balance in enumerate(session.balances_cents, 1)))


def email_message(session, chart_png):
    """The report as a message file: what send_email received, the session's
    limits and how it ended, and the balance chart as a PNG attachment."""
    mail, s = session.email, session.settings
    target, floor = limits(s)
    cur = mail["currency"]
    msg = EmailMessage()
    msg["From"] = mail["from_addr"] or "(no sender set)"
    msg["To"] = mail["to_addr"]
    msg["Subject"] = f"{mail['strategy']} session at {mail['casino']}: {result(session)}"
    # The session's own clock: its end, as the simulated table lived it.
    msg["Date"] = format_datetime(datetime.fromtimestamp(session.clock.now).astimezone())
    msg["Message-ID"] = make_msgid("roulette-lab", domain="roulette-lab.invalid")
    msg.set_content("\n".join((
        f"Casino:           {mail['casino']}",
        f"Table:            {mail['table']}",
        f"Strategy:         {mail['strategy']}, {s['mode']}",
        f"Result:           {result(session)}",
        f"How it ended:     {session.ending[1]}",
        f"Base unit:        {money_text(mail['base_unit'])} {cur}",
        f"Initial balance:  {money_text(mail['initial_balance'])} {cur}",
        f"Goal:             {money_text(mail['goal'])} {cur} (target balance "
        f"{money_text(target)} {cur})",
        f"Loss limit:       {money_text(s['max_loss'])} {cur} (floor {money_text(floor)} {cur})",
        f"Final balance:    {money_text(mail['balance'])} {cur}",
        f"Spins:            {len(session.table.reads)}",
        f"Duration:         {mail['total_time']}",
        "",
        "Written by roulette_lab from the report the session handed to send_email;",
        "it was never sent. The balance chart is attached.",
    )) + "\n")
    msg.add_attachment(chart_png, maintype="image", subtype="png", filename="balance.png")
    return checked_lines(bytes(msg))


# A line of a message holds at most 998 characters, its line break aside.
MAX_LINE = 998


def checked_lines(raw):
    """The message `raw`, refused when a header line is over MAX_LINE: the
    policy folds what it can, and an address cannot be folded."""
    head = raw.replace(b"\r\n", b"\n").split(b"\n\n", 1)[0]
    for line in head.split(b"\n"):
        if len(line) > MAX_LINE:
            name = line.split(b":", 1)[0].decode("ascii", "replace")
            raise ToolError(f"the report's {name} header is {len(line)} characters long, "
                            f"over the {MAX_LINE} a line of a mail header may hold; "
                            "nothing was written")
    return raw


def session_files(session):
    """{file name: bytes} of every file of a played session."""
    from .charts import balance_chart

    chart = balance_chart(session, "balance")
    files = {
        "spins.csv": spins_csv(session),
        "record.csv": record_csv(list(session.record[:7]) + [result(session)]
                                 + list(session.record[8:])),
        "balances.csv": balances_csv(session),
        "report.eml": email_message(session, chart["balance.png"]),
    }
    files.update(chart)
    return files
