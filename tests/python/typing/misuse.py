# Wrong on purpose: mypy --strict must refuse each marked line.
import cardbench

bench = cardbench.open("standin")
card = bench.card(0)
card.read8("x")  # error: str for a port
card.write8(0)  # error: no value
text: int = bench.command("300<1FF")  # error: command answers a str
bench.card(0).id.upper()  # error: an id is an int
