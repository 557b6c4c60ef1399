"""The files of a played session, from what the host stand-ins received.

    spins.csv      one row per spin the session read: spin, number, level,
                   stake, balance (the table ledger's, after the spin)
    record.csv     the nine items handed to save_data, with their names
    balances.csv   the two lists handed to save_balance (spins, balances)
    report.eml     the report that send_email received, as a message file
                   (written only, never sent)
"""

import csv
from email.message import EmailMessage
from pathlib import Path

from ._hosts.spinwright_table import cents_text as cents

RECORD_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
                 "balance", "result", "duration")


def write_spins(path, session):
    with open(path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(("spin", "number", "level", "stake", "balance"))
        for k, (spin, level, balance) in enumerate(zip(session.played(), session.levels,
                                                       session.balances_cents), 1):
            out.writerow((k, spin.number, level, cents(spin.staked), cents(balance)))


def write_record(path, record):
    with open(path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(RECORD_FIELDS)
        out.writerow(record)


def write_balances(path, saved):
    spins, balances = saved
    with open(path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(("spin", "balance"))
        out.writerows(zip(spins, balances))


def email_message(mail):
    msg = EmailMessage()
    msg["From"] = mail["from_addr"] or "(no sender set)"
    msg["To"] = mail["to_addr"]
    msg["Subject"] = f"{mail['strategy']} session at {mail['casino']}: {mail['result']}"
    msg.set_content("\n".join((
        f"Casino:           {mail['casino']}",
        f"Table:            {mail['table']}",
        f"Strategy:         {mail['strategy']}",
        f"Result:           {mail['result']}",
        f"Base unit:        {mail['base_unit']} {mail['currency']}",
        f"Initial balance:  {mail['initial_balance']} {mail['currency']}",
        f"Goal:             {mail['goal']} {mail['currency']}",
        f"Final balance:    {mail['balance']} {mail['currency']}",
        f"Duration:         {mail['total_time']}",
        "",
        "Written by roulette_lab from the report the session handed to send_email;",
        "it was never sent.",
    )) + "\n")
    return msg


def write_all(folder, session):
    """Writes every file of the session into `folder`; returns the paths."""
    from .charts import balance_chart

    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    paths = {name: folder / name for name in
             ("spins.csv", "record.csv", "balances.csv", "report.eml")}
    write_spins(paths["spins.csv"], session)
    write_record(paths["record.csv"], session.record)
    write_balances(paths["balances.csv"], session.saved)
    paths["report.eml"].write_bytes(bytes(email_message(session.email)))
    for path in balance_chart(folder / "balance", session):
        paths[path.name] = path
    return paths
