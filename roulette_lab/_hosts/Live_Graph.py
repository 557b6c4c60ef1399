"""Stand-in for the host's live statistics window. Records every call.

Each LiveGraph keeps `calls`: (method, args) with list arguments copied as
they were at the time of the call, and `lists`: the list objects themselves,
so a test can check that the session passes the same objects every time.
"""

instances = []


class LiveGraph:
    def __init__(self, title, strategy, icon, initial_balance):
        self.init_args = (title, strategy, icon, initial_balance)
        self.calls = []
        self.lists = []
        instances.append(self)

    def update_graph(self, label, spins, balances, stake):
        self.calls.append(("update_graph", (label, list(spins), list(balances), stake)))
        self.lists.append((spins, balances))

    def keep_alive(self):
        self.calls.append(("keep_alive", ()))

    def run(self):
        self.calls.append(("run", ()))
