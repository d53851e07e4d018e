#!/usr/bin/env python3
"""Writes a scenario for assetsync-sim: a customer base of an IT-services company.

    scenario_gen.py --accounts 300 --organizations 100 --devices 2000 --seed 1 --out FILE

The same arguments always give the same file. The shape follows a real fleet: a few large
customers and many small ones, mostly Windows workstations, some servers, Macs and Linux
machines, network gear the job ignores, about 2 % of devices awaiting approval, and a few
Hyper-V and ESXi hosts with guests that also run an agent. Most active accounts already have
their organisation and most devices already have their asset, as on any day after the first.
"""

import argparse
import json
import random
import sys

FALLBACK_ACCOUNT_ID = "0012p00002MLt0VAAT"
TEMPLATE_ORGANIZATION_ID = 6
# A fixed "now", so that the file does not depend on the day it is written.
NOW = 1733000000
SUFFIX_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"
BASE62 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"

TRADES = [
    "Boulangerie", "Cabinet", "Garage", "Pharmacie", "Transports", "Menuiserie", "Clinique",
    "Étude notariale", "Imprimerie", "Hôtel", "Agence", "Laboratoire", "Plomberie", "Librairie",
    "Fromagerie", "Architectes", "Expertise comptable", "Électricité", "Couverture", "Cave",
]
SURNAMES = [
    "Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit", "Durand", "Leroy",
    "Moreau", "Simon", "Laurent", "Lefèvre", "Michel", "Garcia", "David", "Bertrand", "Roux",
    "Vincent", "Fournier", "Morel", "Girard", "André", "Mercier", "Dupont", "Lambert", "Bonnet",
    "François", "Martinez", "Legrand", "Garnier", "Faure", "Rousseau", "Blanc", "Guérin",
    "Muller", "Henry", "Roussel", "Nicolas", "Perrin", "Morin", "Mathieu", "Clément", "Gauthier",
]
FORMS = ["", "", "SARL ", "SAS ", "SA ", "EURL "]
SUFFIXES = ["", "", "", " & Fils", " et Associés", " Frères"]
CITIES = [
    ("Lyon", "69003"), ("Villeurbanne", "69100"), ("Vénissieux", "69200"), ("Grenoble", "38000"),
    ("Saint-Étienne", "42000"), ("Annecy", "74000"), ("Chambéry", "73000"), ("Valence", "26000"),
    ("Bourg-en-Bresse", "01000"), ("Vienne", "38200"), ("Mâcon", "71000"), ("Roanne", "42300"),
    ("Clermont-Ferrand", "63000"), ("Dijon", "21000"), ("Écully", "69130"), ("Bron", "69500"),
]
STREETS = ["rue", "avenue", "boulevard", "place", "chemin", "impasse", "allée", "quai"]
STREET_NAMES = [
    "des Lilas", "Victor Hugo", "de la République", "Jean Jaurès", "du Général de Gaulle",
    "Pasteur", "des Tilleuls", "de la Gare", "du Commerce", "Gambetta", "Garibaldi",
    "Paul Bert", "des Écoles", "du Moulin", "Saint-Jean", "de l'Industrie", "des Érables",
]
OTHER_TYPES = ["Prospect", "Fournisseur", "Partenaire", "Other"]
SITE_NAMES = ["Siège", "Atelier", "Entrepôt", "Agence", "Magasin", "Annexe", "Dépôt"]

# Node classes of a managed fleet and their weights; the NMS and cloud classes are ignored by
# the job, the virtualisation ones are added by hypervisor groups below.
CLASS_WEIGHTS = [
    ("WINDOWS_WORKSTATION", 720), ("WINDOWS_SERVER", 95), ("MAC", 55), ("LINUX_SERVER", 30),
    ("LINUX_WORKSTATION", 6), ("MAC_SERVER", 2), ("NMS_SWITCH", 25), ("NMS_ROUTER", 12),
    ("NMS_PRINTER", 20), ("NMS_FIREWALL", 8), ("NMS_NAS", 7), ("CLOUD_MONITOR_TARGET", 5),
]
HARDWARE = {
    "WINDOWS_WORKSTATION": [
        ("Dell Inc.", "OptiPlex 7090", "DESKTOP"), ("Dell Inc.", "Latitude 5420", "LAPTOP"),
        ("HP", "EliteDesk 800 G6 Mini", "DESKTOP"), ("HP", "EliteBook 840 G8", "LAPTOP"),
        ("LENOVO", "ThinkPad T14 Gen 3", "LAPTOP"), ("LENOVO", "ThinkCentre M70q", "DESKTOP"),
    ],
    "WINDOWS_SERVER": [
        ("Dell Inc.", "PowerEdge R650", "RACK"), ("HPE", "ProLiant DL380 Gen10", "RACK"),
        ("LENOVO", "ThinkSystem SR630", "RACK"),
    ],
    "LINUX_SERVER": [("Dell Inc.", "PowerEdge R450", "RACK"), ("QEMU", "Standard PC", "OTHER")],
    "LINUX_WORKSTATION": [("LENOVO", "ThinkPad X1 Carbon Gen 10", "LAPTOP")],
    "MAC": [("Apple Inc.", "MacBookPro18,1", "LAPTOP"), ("Apple Inc.", "iMac21,1", "DESKTOP")],
    "MAC_SERVER": [("Apple Inc.", "Macmini9,1", "DESKTOP")],
    "VIRTUAL": [("Microsoft Corporation", "Virtual Machine", "OTHER"),
                ("VMware, Inc.", "VMware7,1", "OTHER")],
}
SYSTEMS = {
    "WINDOWS_WORKSTATION": [
        ("Microsoft Corporation", "Windows 11 Professionnel", "22631", "23H2"),
        ("Microsoft Corporation", "Windows 10 Professionnel", "19045", "22H2"),
    ],
    "WINDOWS_SERVER": [
        ("Microsoft Corporation", "Windows Server 2022 Standard", "20348", "21H2"),
        ("Microsoft Corporation", "Windows Server 2019 Standard", "17763", "1809"),
    ],
    "LINUX_SERVER": [("Canonical", "Ubuntu 22.04.4 LTS", "", ""),
                     ("Debian", "Debian GNU/Linux 12 (bookworm)", "", "")],
    "LINUX_WORKSTATION": [("Canonical", "Ubuntu 24.04 LTS", "", "")],
    "MAC": [("Apple Inc.", "macOS Sonoma", "23G93", "14.6.1")],
    "MAC_SERVER": [("Apple Inc.", "macOS Ventura", "22H221", "13.6.9")],
}
NAME_CODES = {
    "WINDOWS_WORKSTATION": "PC", "WINDOWS_SERVER": "SRV", "MAC": "MAC", "LINUX_SERVER": "LNX",
    "LINUX_WORKSTATION": "LWS", "MAC_SERVER": "MSRV", "NMS_SWITCH": "SW", "NMS_ROUTER": "RT",
    "NMS_PRINTER": "IMP", "NMS_FIREWALL": "FW", "NMS_NAS": "NAS", "CLOUD_MONITOR_TARGET": "WEB",
    "VMWARE_VM_HOST": "ESX", "HYPERV_VMM_HOST": "HV",
}
AGENT_CLASSES = {"WINDOWS_WORKSTATION", "WINDOWS_SERVER", "MAC", "LINUX_SERVER",
                 "LINUX_WORKSTATION", "MAC_SERVER"}


def case_safe_suffix(id15):
    suffix = ""
    for chunk in range(3):
        flags = 0
        for bit in range(5):
            if id15[chunk * 5 + bit].isupper():
                flags |= 1 << bit
        suffix += SUFFIX_ALPHABET[flags]
    return suffix


def account_id(rng):
    id15 = "0015g" + "".join(rng.choice(BASE62) for _ in range(10))
    return id15 + case_safe_suffix(id15)


def asset_id(n):
    digits = ""
    for _ in range(9):
        digits = BASE62[n % 62] + digits
        n //= 62
    id15 = "a0X5g0" + digits
    return id15 + case_safe_suffix(id15)


def pick_weighted(rng, weights):
    return rng.choices([w[0] for w in weights], weights=[w[1] for w in weights])[0]


def company_name(rng, used):
    while True:
        name = (rng.choice(FORMS) + rng.choice(TRADES) + " " + rng.choice(SURNAMES) +
                rng.choice(SUFFIXES))
        if name not in used:
            used.add(name)
            return name
        # Many small businesses share a name; a town tells them apart.
        name += " " + rng.choice(CITIES)[0]
        if name not in used:
            used.add(name)
            return name


def billing_address(rng):
    city, postal = rng.choice(CITIES)
    return {"street": f"{rng.randint(1, 180)} {rng.choice(STREETS)} {rng.choice(STREET_NAMES)}",
            "postalCode": postal, "city": city, "country": "France"}


def one_line(address):
    return f"{address['street']}, {address['postalCode']} {address['city']}"


def make_accounts(rng, args):
    """Accounts: the fallback one, active clients, former clients, prospects and suppliers."""
    organizations = args.organizations
    linked_dead = max(0, round(organizations * 0.05))
    linked_active = organizations - linked_dead
    unlinked_active = max(1, round(organizations * 0.02))
    if 1 + linked_active + linked_dead + unlinked_active > args.accounts:
        sys.exit("scenario_gen: too few accounts for that many organisations")
    used = set()
    accounts = [{"Id": FALLBACK_ACCOUNT_ID, "Name": "Compte par défaut", "Type": "Other"}]

    def add(kind):
        address = billing_address(rng)
        active = kind == "active"
        contract = active and rng.random()
        account = {
            "Id": account_id(rng), "Name": company_name(rng, used),
            "Type": "Client" if kind in ("active", "former") else rng.choice(OTHER_TYPES),
            "BillingAddress": address,
            "Contrat_Infogerance_actif__c": active and contract < 0.85,
            "Contrat_Cloud_Computing_actif__c": active and (contract >= 0.85 or
                                                            rng.random() < 0.3),
            "Contrat_Cybersecurite_actif__c": active and rng.random() < 0.25,
            "Contrat_Internet_et_Telecom_actif__c": rng.random() < 0.4,
            "Supervision_Appel_client_n_cessaire__c": active and rng.random() < 0.1,
        }
        accounts.append(account)
        return account

    linked = [add("active") for _ in range(linked_active)]
    linked += [add("former") for _ in range(linked_dead)]
    for _ in range(unlinked_active):
        add("active")
    while len(accounts) < args.accounts:
        add("former" if rng.random() < 0.15 else "other")
    return accounts, linked


def organization_sizes(rng, organizations, devices):
    """Devices per organisation: many small customers and a few large ones, the largest
    holding a few per cent of the fleet."""
    weights = [rng.lognormvariate(0, 1) for _ in range(organizations)]
    total = sum(weights)
    sizes = [int(devices * w / total) for w in weights]
    for i in range(devices - sum(sizes)):
        sizes[i % organizations] += 1
    return sizes


def custom_fields(account, lightning_url):
    return {
        "salesforce": account["Id"],
        "lienSalesforce": f"{lightning_url}/lightning/r/Account/{account['Id']}/view",
        "appelClientNecessaire": account["Supervision_Appel_client_n_cessaire__c"],
        "contratCloudComputing": account["Contrat_Cloud_Computing_actif__c"],
        "contratInfogerance": account["Contrat_Infogerance_actif__c"],
        "contratCybersecurite": account["Contrat_Cybersecurite_actif__c"],
        "contratTelecom": account["Contrat_Internet_et_Telecom_actif__c"],
    }


def make_organizations(rng, linked):
    template = {
        "id": TEMPLATE_ORGANIZATION_ID, "name": "Modèle client",
        "description": "Modèle des nouveaux clients", "nodeApprovalMode": "MANUAL",
        "locations": [{"id": 60, "name": "Siège", "address": "", "description": "Site principal"}],
        "policies": [{"nodeRoleId": 1, "policyId": 12}, {"nodeRoleId": 2, "policyId": 13}],
        "settings": {"trayicon": {"product": "TRAYICON", "enabled": True, "targets": [],
                                  "options": {}}},
    }
    organizations = [template]
    location_id = 1000
    for i, account in enumerate(linked):
        address = one_line(account["BillingAddress"])
        locations = [{"id": location_id, "name": "Principal", "address": address}]
        location_id += 1
        for _ in range(rng.choice([0, 0, 0, 1, 1, 2, 3])):
            locations.append({"id": location_id, "name": rng.choice(SITE_NAMES),
                              "address": one_line(billing_address(rng))})
            location_id += 1
        organizations.append({
            "id": 100 + i, "name": account["Name"], "description": address,
            "nodeApprovalMode": rng.choice(["MANUAL", "MANUAL", "AUTOMATIC"]),
            "locations": locations,
            "policies": [{"nodeRoleId": 1, "policyId": 12}, {"nodeRoleId": 2, "policyId": 13}],
            "customFields": custom_fields(account, "https://lightning.example"),
        })
    return organizations


def prefix_of(name):
    """Three letters for machine names, from the name without its legal form."""
    words = [w for w in name.split() if w + " " not in FORMS]
    letters = [c for c in " ".join(words).upper() if "A" <= c <= "Z"]
    return "".join(letters[:3]) or "CLI"


class DeviceMaker:
    def __init__(self, rng):
        self.rng = rng
        self.next_id = 5000

    def make(self, organization, node_class, system_name, hardware=None, system=None):
        rng = self.rng
        created = NOW - rng.randint(30, 1500) * 86400 + rng.random()
        # Most machines reported within the day; some laptops have been away for weeks.
        last_contact = NOW - (rng.expovariate(1 / 3600) if rng.random() < 0.85
                              else rng.uniform(86400, 45 * 86400))
        device = {
            "id": self.next_id, "organizationId": organization["id"],
            "locationId": rng.choice(organization["locations"])["id"], "nodeClass": node_class,
            "nodeRoleId": 1 if node_class.endswith("WORKSTATION") or node_class == "MAC" else 2,
            "policyId": 12, "approvalStatus": "PENDING" if rng.random() < 0.02 else "APPROVED",
            "offline": NOW - last_contact > 900, "displayName": system_name,
            "systemName": system_name, "dnsName": f"{system_name.lower()}.{organization['domain']}",
            "netbiosName": system_name[:15], "created": round(created, 3),
            "lastContact": round(last_contact, 3), "lastUpdate": round(last_contact + 30, 3),
            "ipAddress": [f"192.168.{rng.randint(0, 20)}.{rng.randint(2, 254)}"],
            "publicIp": f"{rng.randint(80, 95)}.{rng.randint(0, 255)}.{rng.randint(0, 255)}."
                        f"{rng.randint(1, 254)}",
        }
        self.next_id += 1
        if hardware is None and node_class in HARDWARE:
            hardware = rng.choice(HARDWARE[node_class])
        if system is None and node_class in SYSTEMS:
            system = rng.choice(SYSTEMS[node_class])
        if hardware is not None:
            device["computerSystem"] = self.computer_system(device, organization, hardware)
        if system is not None:
            device["operatingSystem"] = self.operating_system(device, system)
        return device

    def computer_system(self, device, organization, hardware):
        rng = self.rng
        serial = "".join(rng.choice("0123456789BCDFGHJKLMNPQRSTVWXYZ") for _ in range(10))
        vendor, model, chassis = hardware
        return {
            "name": device["systemName"], "manufacturer": vendor, "model": model,
            "biosSerialNumber": serial, "serialNumber": serial,
            "domain": organization["domain"],
            "domainRole": "MEMBER_SERVER" if chassis == "RACK" else "MEMBER_WORKSTATION",
            "numberOfProcessors": rng.choice([1, 1, 1, 2]),
            "totalPhysicalMemory": rng.choice([8, 16, 16, 32, 64, 128]) * 1024 ** 3,
            "virtualMachine": chassis == "OTHER", "chassisType": chassis,
            "timestamp": device["lastContact"],
        }

    def operating_system(self, device, system):
        rng = self.rng
        vendor, name, build, release = system
        return {
            "manufacturer": vendor, "name": name, "architecture": "64-bit",
            "lastBootTime": round(device["lastContact"] - rng.uniform(0, 20 * 86400), 3),
            "buildNumber": build, "releaseId": release, "servicePackMajorVersion": 0,
            "servicePackMinorVersion": 0, "locale": "fr-FR", "language": "fr",
            "needsReboot": rng.random() < 0.15, "timestamp": device["lastContact"],
        }


def make_devices(rng, organizations, sizes):
    maker = DeviceMaker(rng)
    devices = []
    for organization, size in zip(organizations[1:], sizes):
        prefix = prefix_of(organization["name"])
        organization["domain"] = prefix.lower() + ".local"
        counts = {}

        def name(code):
            counts[code] = counts.get(code, 0) + 1
            return f"{prefix}-{code}-{counts[code]:03d}"

        own = []
        # One site in ten with enough machines runs its servers on a hypervisor: the host, and
        # guests that carry an agent of their own, listed under both classes.
        if size >= 12 and rng.random() < 0.35:
            esxi = rng.random() < 0.5
            host_name = name("ESX" if esxi else "HV")
            if esxi:
                host = maker.make(organization, "VMWARE_VM_HOST", host_name)
                host["displayName"] = f"esxi-{host_name.lower()}"
                own.append(host)
            else:
                own.append(maker.make(organization, "WINDOWS_SERVER", host_name))
                own.append(maker.make(organization, "HYPERV_VMM_HOST", host_name))
            for _ in range(rng.randint(2, 4)):
                guest_class = rng.choice(["WINDOWS_SERVER", "WINDOWS_SERVER", "LINUX_SERVER"])
                guest_name = name(NAME_CODES[guest_class])
                own.append(maker.make(organization, guest_class, guest_name,
                                      hardware=HARDWARE["VIRTUAL"][1 if esxi else 0]))
                own.append(maker.make(organization,
                                      "VMWARE_VM_GUEST" if esxi else "HYPERV_VMM_GUEST",
                                      guest_name))
        while len(own) < size:
            node_class = pick_weighted(rng, CLASS_WEIGHTS)
            own.append(maker.make(organization, node_class, name(NAME_CODES[node_class])))
        devices.extend(own[:size])
    for organization in organizations:
        organization.pop("domain", None)
    return devices


def make_assets(rng, devices, organizations, fraction):
    """The assets earlier runs left: one per agent device already approved."""
    accounts = {o["id"]: o["customFields"]["salesforce"] for o in organizations[1:]}
    assets = []
    for device in devices:
        if (device["nodeClass"] not in AGENT_CLASSES or device["approvalStatus"] != "APPROVED"
                or rng.random() >= fraction):
            continue
        cs, os = device.get("computerSystem", {}), device.get("operatingSystem", {})
        assets.append({
            "Id": asset_id(len(assets) + 1), "ExternalID__c": str(device["id"]),
            "Name": device["systemName"], "Compte__c": accounts[device["organizationId"]],
            "Domain__c": cs.get("domain", ""), "Model__c": cs.get("model", ""),
            "OSCategory__c": device["nodeClass"], "OSName__c": os.get("name", ""),
            "Serial__c": cs.get("serialNumber", ""), "Vendor__c": cs.get("manufacturer", ""),
            "LastReport__c": "2024-11-01T08:00:00.000+0000",
        })
    return assets


def scenario(args):
    rng = random.Random(args.seed)
    accounts, linked = make_accounts(rng, args)
    organizations = make_organizations(rng, linked)
    sizes = organization_sizes(rng, len(linked), args.devices)
    devices = make_devices(rng, organizations, sizes)
    assets = make_assets(rng, devices, organizations, args.existing_assets)
    checkbox = "CHECKBOX"
    return {
        "ninja": {
            "clients": [{"id": "assetsync-client", "secret": "bench-secret",
                         "scopes": ["monitoring", "management"], "tokenLifetime": 3600}],
            "customFieldTypes": {
                "salesforce": "TEXT", "lienSalesforce": "URL", "appelClientNecessaire": checkbox,
                "contratCloudComputing": checkbox, "contratInfogerance": checkbox,
                "contratCybersecurite": checkbox, "contratTelecom": checkbox,
                "suppressionEnAttente": checkbox,
            },
            "organizations": organizations,
            "devices": devices,
        },
        "salesforce": {
            "orgName": "Infogérance Bench",
            # Every device is one call; a real org's allowance covers a fleet's daily run.
            "apiLimit": 1000000,
            "users": [{"username": "sync@example.fr", "password": "bench-password",
                       "securityToken": "BENCHTOKEN", "clientId": "assetsync"}],
            "accounts": accounts,
            "assets": assets,
        },
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--accounts", type=int, required=True)
    parser.add_argument("--organizations", type=int, required=True)
    parser.add_argument("--devices", type=int, required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--existing-assets", type=float, default=0.9,
                        help="share of agent devices that already have their asset")
    parser.add_argument("--out", required=True, help="file to write; - for standard output")
    args = parser.parse_args()
    if args.organizations < 1 or args.devices < 0:
        sys.exit("scenario_gen: need at least one organisation")
    text = json.dumps(scenario(args), ensure_ascii=False, indent=None, separators=(",", ":"))
    if args.out == "-":
        sys.stdout.write(text + "\n")
    else:
        with open(args.out, "w", encoding="utf-8") as out:
            out.write(text + "\n")


if __name__ == "__main__":
    main()
